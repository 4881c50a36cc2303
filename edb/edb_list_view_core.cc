/*
 * Holds the widget-free logic of the list view. Item colour entries are appended and then merged
 * per item at draw time. A column click passes through OnListOrderBy and then OnSetOrderBy before
 * its order-by text is stored. DoSelectItem reads the record ID from the last sub-item, converts
 * it with StrToInt, and only then stores it and raises OnSelectItemEx.
 */
#include "edb/edb_list_view_core.h"

#include <cstdint>

#include "edb/edb.h"

namespace edb {

int32_t StrToInt(const std::string& text) {
  auto fail = [&]() -> EConvertError {
    return EConvertError("'" + text + "' is not a valid integer value");
  };
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;  // leading blanks are allowed
  bool negative = false;
  // The sign is remembered and applied at the end, to hex values too: "-$FF" gives -255.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after the blanks, sign or prefix, as in "", "-" or "$", is an error.
  if (i == text.size()) throw fail();
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    if (digit >= base) throw fail();
    value = value * base + digit;
    // Checked after every digit so value never overflows int64; the decimal bound 2147483648 lets
    // "-2147483648" through.
    if (value > (base == 16 ? INT64_C(0xFFFFFFFF) : INT64_C(0x80000000))) throw fail();
  }
  if (base == 16) {
    // Hex keeps the 32-bit pattern, so "$FFFFFFFF" gives -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(value));
  } else if (!negative && value > INT32_MAX) {
    throw fail();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

bool TEDBListViewCore::AddItemColor(TColor font_color, TColor brush_color, int32_t item_index) {
  item_colors_.push_back({font_color, brush_color, item_index});
  return true;
}

ItemDrawColors TEDBListViewCore::ColorsFor(int32_t item_index) const {
  ItemDrawColors colors;
  for (const TItemColor& entry : item_colors_) {
    if (entry.ItemIndex != item_index) continue;
    if (entry.BrushColor != clNone) colors.Brush = entry.BrushColor;
    if (entry.FontColor != clNone) colors.Font = entry.FontColor;
  }
  return colors;
}

void TEDBListViewCore::SetOrderBy(const std::string& order_by_string) {
  std::string text = order_by_string;
  bool can_change = true;
  if (OnSetOrderBy) OnSetOrderBy(text, can_change);
  if (can_change) order_by_ = text;
}

void TEDBListViewCore::DoColumnClick(int column) {
  if (column < 0 || static_cast<size_t>(column) >= ColumnOrderBy.size()) return;
  std::string text = ColumnOrderBy[column];
  // Starts false, so without an OnListOrderBy handler a click changes nothing; an accepted text
  // still goes through OnSetOrderBy.
  bool can_change = false;
  if (OnListOrderBy) OnListOrderBy(text, can_change);
  if (can_change) SetOrderBy(text);
}

void TEDBListViewCore::DoSelectItem(const ListItemTexts& items, int item, bool selected) {
  if (IDField.empty()) return;
  if (items.Count() == 0) throw EListError(0);
  // The ID column is the last sub-item of the first item, whichever row was selected.
  int last = items.SubItemCount(0) - 1;
  selected_id_ = StrToInt(items.SubItem(item, last));
  if (OnSelectItemEx) OnSelectItemEx(item, selected, selected_id_);
}

ProgressUpdate AlternateRowsAndProgress(TEDBListViewCore& view, int32_t item_index) {
  if (item_index % 2 == 0) view.AddItemColor(clBtnText, clSilver, item_index);
  return {view.EDB ? view.EDB->Recordsets().RecordCount() : 0, item_index};
}

}  // namespace edb
