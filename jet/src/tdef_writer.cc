/*
 * Builds the Jet4 byte image of a table definition and writes it across a chain of TDEF pages.
 * AssignColumnPlaces first gives columns their fixed offsets and variable slots.
 * EncodeTableDefinition then lays out the same sections ReadTableDef parses, in the same order.
 * TableDefinitionPageCount and SplitTableDefinition cut the image into a first page and
 * continuation pages, linked by page number. WriteTableDefinition runs encode, split and write in
 * that order, growing def.pages as needed.
 */
#include "tdef_writer.h"

#include <algorithm>
#include <string>

#include "errors.h"
#include "le.h"
#include "text/case.h"
#include "text/utf16.h"

namespace jet {
namespace {

// The writer uses Jet4's page size only.
constexpr size_t kPageSize = format::kJet4.page_size;
constexpr size_t kPageHeaderSize = 8;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 2);
  le::Put16(&out[out.size() - 2], static_cast<uint16_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  le::Put32(&out[out.size() - 4], v);
}
void Set16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  le::Put16(&out[at], static_cast<uint16_t>(v));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) { le::Put32(&out[at], v); }

void PutName(std::vector<uint8_t>& out, const std::string& name) {
  const std::u16string ucs2 = text::Utf8ToUtf16(name);
  // Names are 1 to 64 UTF-16 units, stored as a 2-byte byte count followed by the units, the form
  // ReadTableDef's name reader expects.
  if (ucs2.empty() || ucs2.size() > 64) {
    throw errors::Unspecified("the table definition was not written: the name '" + name +
                              "' is empty or longer than 64 characters");
  }
  Put16(out, static_cast<uint32_t>(2 * ucs2.size()));
  for (char16_t c : ucs2) Put16(out, c);
}

}  // namespace

namespace {

bool LessByName(const std::string& a, const std::string& b) {
  // Folds only ASCII letters; other bytes of the UTF-8 names compare as unsigned values.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(text::ToLowerAscii(x)) <
           static_cast<unsigned char>(text::ToLowerAscii(y));
  });
}

// Boolean columns take no bytes in the fixed area, as FixedAreaSize also assumes.
uint16_t FixedSize(const ColumnDef& c) { return c.type == format::kBoolean ? 0 : c.length; }

}  // namespace

void AssignColumnPlaces(TableDef& def) {
  std::vector<ColumnDef*> by_number;
  for (ColumnDef& c : def.columns) by_number.push_back(&c);
  std::sort(by_number.begin(), by_number.end(),
            [](const ColumnDef* a, const ColumnDef* b) { return a->number < b->number; });
  uint16_t fixed = 0;
  uint16_t var = 0;
  uint16_t max_columns = 0;
  // In number order, fixed columns get consecutive offsets and each variable column the next slot.
  // Fixed lengths 4 (number 0), a Boolean (1), 8 (2), then a Text (3) give offsets 0, 0, 4 and
  // Text slot 0. Fixed columns record the count of variable slots before them.
  for (ColumnDef* c : by_number) {
    if (c->fixed()) {
      c->fixed_offset = c->type == format::kBoolean ? 0 : fixed;
      c->var_index = var;
      fixed = static_cast<uint16_t>(fixed + FixedSize(*c));
    } else {
      c->fixed_offset = 0;
      c->var_index = var++;
    }
    max_columns = std::max<uint16_t>(max_columns, static_cast<uint16_t>(c->number + 1));
  }
  // Both counts only grow, since they count slots ever used; a smaller layout keeps the earlier
  // totals.
  def.max_columns = std::max(def.max_columns, max_columns);
  def.var_columns = std::max(def.var_columns, var);
}

std::vector<uint8_t> EncodeTableDefinition(const TableDef& d, const TdefWriteOptions& options) {
  if (d.columns.empty() || d.columns.size() > 255) {
    throw errors::Unspecified(
        "the table definition was not written: a table has 1 to 255 columns, not " +
        std::to_string(d.columns.size()));
  }
  const bool by_name = options.order == RecordOrder::kByName;
  std::vector<const ColumnDef*> columns;
  for (const ColumnDef& c : d.columns) columns.push_back(&c);
  // Stable sorts keep the given order among names equal ignoring ASCII case.
  std::stable_sort(columns.begin(), columns.end(),
                   [by_name](const ColumnDef* a, const ColumnDef* b) {
                     return by_name ? LessByName(a->name, b->name) : a->number < b->number;
                   });
  std::vector<const LogicalIndex*> logical;
  for (const LogicalIndex& li : d.logical_indexes) logical.push_back(&li);
  std::stable_sort(logical.begin(), logical.end(),
                   [by_name](const LogicalIndex* a, const LogicalIndex* b) {
                     return by_name ? LessByName(a->name, b->name) : a->number < b->number;
                   });

  std::vector<uint8_t> out;
  out.reserve(format::kJet4.tdef_header_size + d.columns.size() * 60 + d.real_indexes.size() * 64 +
              256);

  // Page header; the free-space field and link are set when the pages are split.
  out.push_back(format::kPageTableDef);
  out.push_back(0x01);
  Put16(out, 0);
  Put32(out, 0);
  // The total length, first page header included, is filled in last.
  Put32(out, 0);  // definition length, set at the end
  Put32(out, format::kTableMagic);
  Put32(out, d.row_count);
  Put32(out, d.autonumber);
  out.push_back(0x01);  // Access needs this byte for AutoNumber to work
  out.insert(out.end(), 15, 0);
  out.push_back(d.table_type);
  Put16(out, d.max_columns);
  Put16(out, d.var_columns);
  Put16(out, static_cast<uint32_t>(d.columns.size()));
  Put32(out, static_cast<uint32_t>(d.logical_indexes.size()));
  Put32(out, static_cast<uint32_t>(d.real_indexes.size()));
  Put32(out, d.owned_map);
  Put32(out, d.free_map);

  // Each real index gets a 12-byte count block; only its middle word, the unique count, is
  // non-zero.
  for (const RealIndex& index : d.real_indexes) {
    Put32(out, 0);
    Put32(out, index.unique_count);
    Put32(out, 0);
  }

  for (const ColumnDef* c : columns) {
    // ReadTableDef rejects a column number at or above max_columns, so it is checked before
    // writing.
    if (c->number >= d.max_columns) {
      throw errors::Unspecified("the table definition was not written: column '" + c->name +
                                "' has a number past the table's column count");
    }
    out.push_back(c->type);
    Put32(out, format::kTableMagic);
    Put16(out, c->number);
    Put16(out, c->var_index);
    Put16(out, options.ordinal_is_number ? c->number : 0);
    if (c->type == format::kDecimal) {
      out.push_back(c->precision);
      out.push_back(c->scale);
      Put16(out, 0);
    } else {
      Put16(out, c->sort_order);
      out.push_back(0);
      out.push_back(c->sort_version);
    }
    out.push_back(c->flags);
    out.push_back(c->extra_flags);
    Put32(out, 0);
    Put16(out, c->fixed_offset);
    Put16(out, c->length);
  }
  // Names follow all records in record order, so both loops must walk the same sorted list.
  for (const ColumnDef* c : columns) PutName(out, c->name);

  for (const RealIndex& index : d.real_indexes) {
    if (index.columns.empty() || index.columns.size() > 10) {
      throw errors::Unspecified(
          "the table definition was not written: an index has 1 to 10 columns, not " +
          std::to_string(index.columns.size()));
    }
    Put32(out, format::kRealIndexMagic);
    // Ten 3-byte slots per index; unused slots get 0xFFFF, which the reader skips.
    for (size_t i = 0; i < 10; ++i) {
      if (i < index.columns.size()) {
        Put16(out, index.columns[i].column_number);
        out.push_back(index.columns[i].ascending ? 0x01 : 0x00);
      } else {
        out.insert(out.end(), {0xFF, 0xFF, 0x00});
      }
    }
    Put32(out, index.usage_map);
    Put32(out, index.root_page);
    Put32(out, 0);
    out.push_back(index.flags);
    out.insert(out.end(), 5, 0);
  }

  for (const LogicalIndex* index : logical) {
    // The reader rejects a logical index whose real index is out of range.
    if (index->real_index >= d.real_indexes.size()) {
      throw errors::Unspecified("the table definition was not written: index '" + index->name +
                                "' names a physical index the table does not have");
    }
    Put32(out, format::kTableMagic);
    Put32(out, index->number);
    Put32(out, index->real_index);
    out.push_back(index->rel_table_type);
    Put32(out, static_cast<uint32_t>(index->rel_index));
    Put32(out, index->rel_table_page);
    out.push_back(index->cascade_updates);
    out.push_back(index->cascade_deletes);
    out.push_back(index->type);
    Put32(out, 0);
  }
  for (const LogicalIndex* index : logical) PutName(out, index->name);

  // Long-value maps follow the order of the column records.
  for (const ColumnDef* c : columns) {
    if (!c->long_value()) continue;
    auto maps = std::find_if(d.long_value_maps.begin(), d.long_value_maps.end(),
                             [c](const LongValueMaps& m) { return m.column_number == c->number; });
    if (maps == d.long_value_maps.end()) {
      throw errors::Unspecified("the table definition was not written: the Memo or OLE column '" +
                                c->name + "' has no long-value usage maps");
    }
    Put16(out, maps->column_number);
    Put32(out, maps->owned_map);
    Put32(out, maps->free_map);
  }
  Put16(out, 0xFFFF);

  // The length counts the whole image from its first byte; ReadTableDef trims its buffer to it.
  Set32(out, static_cast<size_t>(format::kJet4.tdef_length), static_cast<uint32_t>(out.size()));
  return out;
}

uint32_t TableDefinitionPageCount(size_t size) {
  // The first page carries the image's own header, so it holds a full page of the image; each
  // later page spends 8 bytes on a header. Were pages 4096 bytes, 9000 bytes would need 1 +
  // ceil(4904 / 4088) = 3 pages.
  if (size <= kPageSize) return 1;
  const size_t per_page = kPageSize - kPageHeaderSize;
  return 1 + static_cast<uint32_t>((size - kPageSize + per_page - 1) / per_page);
}

std::vector<std::vector<uint8_t>> SplitTableDefinition(const std::vector<uint8_t>& definition,
                                                       const std::vector<uint32_t>& pages) {
  // The caller must supply exactly that many pages; page i+1's number becomes page i's link.
  if (pages.size() != TableDefinitionPageCount(definition.size())) {
    throw errors::Unspecified("the table definition was not written: it needs " +
                              std::to_string(TableDefinitionPageCount(definition.size())) +
                              " pages, " + std::to_string(pages.size()) + " were given");
  }
  std::vector<std::vector<uint8_t>> out;
  size_t at = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<uint8_t> page(kPageSize, 0);
    size_t used;
    // The first page is copied as is, since the image starts with that page's header; continuation
    // pages get a fresh 8-byte header and the next payload slice.
    if (i == 0) {
      used = std::min<size_t>(definition.size(), kPageSize);
      std::copy_n(definition.begin(), used, page.begin());
      at = used;
    } else {
      page[0] = 0x02;
      page[1] = 0x01;
      const size_t n = std::min<size_t>(definition.size() - at, kPageSize - kPageHeaderSize);
      std::copy_n(definition.begin() + static_cast<ptrdiff_t>(at), n,
                  page.begin() + kPageHeaderSize);
      at += n;
      used = kPageHeaderSize + n;
    }
    // Free space is what lies past used, less 8, clamped at 0; a page filled to within 8 bytes of
    // its end reports 0.
    const size_t free_space =
        used + kPageHeaderSize >= kPageSize ? 0 : kPageSize - used - kPageHeaderSize;
    Set16(page, 2, static_cast<uint32_t>(free_space));
    // The last page links to 0, which ends ReadTableDef's chain walk.
    Set32(page, 4, i + 1 < pages.size() ? pages[i + 1] : 0);
    out.push_back(std::move(page));
  }
  return out;
}

void WriteTableDefinition(PageStore& store, TableDef& def, const TdefWriteOptions& options) {
  const std::vector<uint8_t> bytes = EncodeTableDefinition(def, options);
  const uint32_t needed = TableDefinitionPageCount(bytes.size());
  while (def.pages.size() < needed) def.pages.push_back(store.AllocatePage(0));
  std::vector<uint32_t> pages(def.pages.begin(), def.pages.begin() + needed);
  const auto encoded = SplitTableDefinition(bytes, pages);
  for (size_t i = 0; i < encoded.size(); ++i) {
    std::span<uint8_t> out = store.WritePage(pages[i]);
    std::copy(encoded[i].begin(), encoded[i].end(), out.begin());
  }
}

}  // namespace jet
