// Page 0 (RC4 region, password mask), the page cache's statement rollback,
// and usage maps (inline, moved window, reference maps), on in-memory files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "data_page.h"
#include "errors.h"
#include "header.h"
#include "journal.h"
#include "le.h"
#include "page_file.h"
#include "usage_map.h"

namespace jet {
namespace {

constexpr uint32_t kPage = 4096;

std::vector<uint8_t> HeaderPage() {
  std::vector<uint8_t> page(kPage, 0);
  page[0] = 0x00;
  page[1] = 0x01;
  std::memcpy(&page[format::kMagicOffset], format::kMagic, sizeof format::kMagic);
  le::Put32(&page[format::kVersionOffset], format::kVersionJet4);
  // The coded region of an all-zero decoded header.
  Rc4Xor(format::kHeaderRc4Key, std::span<uint8_t>(page).subspan(format::kEncodedOffset, 128));
  return page;
}

TEST(HeaderTest, Rc4KeyStreamIsJets) {
  std::vector<uint8_t> stream(128, 0);
  Rc4Xor(format::kHeaderRc4Key, stream);
  const uint8_t first[] = {0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55};
  const uint8_t last[] = {0xE9, 0x2D, 0x62, 0xD4};
  EXPECT_EQ(std::memcmp(stream.data(), first, 8), 0);
  EXPECT_EQ(std::memcmp(stream.data() + 124, last, 4), 0);
}

TEST(HeaderTest, PasswordRoundTripsAndFollowsTheCreationDate) {
  std::vector<uint8_t> page = HeaderPage();
  EncodeCreationDate(page, 38143.546523784724);
  Header h = DecodeHeader(page);
  EXPECT_EQ(h.password, "");
  EXPECT_DOUBLE_EQ(h.creation_date, 38143.546523784724);
  // No password: the field holds the mask (38143 = 0x94FF) ten times.
  std::vector<uint8_t> decoded = page;
  Rc4Xor(format::kHeaderRc4Key, std::span<uint8_t>(decoded).subspan(format::kEncodedOffset, 128));
  for (int i = 0; i < 40; i += 4) {
    EXPECT_EQ(le::Get32(&decoded[format::kPasswordOffset + i]), 0x94FFu) << i;
  }

  EncodePassword(page, "Geheimä");
  EXPECT_EQ(DecodeHeader(page).password, "Geheimä");
  EncodeCreationDate(page, 45000.25);  // re-masks, keeps the password
  EXPECT_EQ(DecodeHeader(page).password, "Geheimä");
  EncodePassword(page, "");
  EXPECT_EQ(DecodeHeader(page).password, "");
  EXPECT_THROW(EncodePassword(page, std::string(21, 'x')), JetError);
}

// A file of page 0, page 1 (global map: pages 0..2 used) and page 2 (one
// 69-byte inline map row for tests).
std::unique_ptr<PageCache> SmallFile() {
  std::vector<uint8_t> bytes(size_t{3} * kPage, 0);
  std::vector<uint8_t> header = HeaderPage();
  std::memcpy(bytes.data(), header.data(), kPage);
  for (uint32_t p : {1u, 2u}) {
    std::span<uint8_t> page(&bytes[size_t{p} * kPage], kPage);
    InitDataPage(format::kJet4, page, 0);
    std::vector<uint8_t> row(69, 0);
    if (p == 1) std::fill(row.begin() + 5, row.end(), 0xFF), row[5] = 0xF8;  // 0..2 used
    DataPageAddRow(format::kJet4, page, row);
  }
  return std::make_unique<PageCache>(NewMemoryFile(bytes), format::kJet4, true);
}

TEST(UsageMapTest, InlineWindowMovesThenBecomesReferenceMap) {
  auto cache = SmallFile();
  const uint32_t map = le::MakeRowPointer(2, 0);
  UsageMapSet(*cache, map, 3, true);
  UsageMapSet(*cache, map, 200, true);
  EXPECT_EQ(UsageMapPages(*cache, map), (std::vector<uint32_t>{3, 200}));
  UsageMapSet(*cache, map, 3, false);
  UsageMapSet(*cache, map, 700, true);  // outside 0..511: the window moves to 200
  EXPECT_EQ(UsageMapPages(*cache, map), (std::vector<uint32_t>{200, 700}));
  EXPECT_EQ(le::Get32(&RowAt(*cache, map)[1]), 200u);
  UsageMapSet(*cache, map, 70000, true);  // no window holds both: reference map
  EXPECT_EQ(RowAt(*cache, map)[0], format::kMapReference);
  EXPECT_EQ(UsageMapPages(*cache, map), (std::vector<uint32_t>{200, 700, 70000}));
  EXPECT_TRUE(UsageMapContains(*cache, map, 700));
  EXPECT_FALSE(UsageMapContains(*cache, map, 701));
  // The bitmap pages it needed came from the end of the file and are used.
  const uint32_t global = le::MakeRowPointer(1, 0);
  EXPECT_EQ(cache->page_count(), 5u);
  EXPECT_FALSE(UsageMapContains(*cache, global, 3));
  EXPECT_FALSE(UsageMapContains(*cache, global, 4));
  EXPECT_TRUE(UsageMapContains(*cache, global, 5));
}

const uint32_t kGlobal = le::MakeRowPointer(1, 0);

// The global map's row (page 1, row 0).
std::vector<uint8_t> GlobalRow(PageCache& cache) {
  auto row = RowAt(cache, kGlobal);
  return {row.begin(), row.end()};
}

TEST(UsageMapTest, GlobalMapGrowsInlineToCoverEveryPage) {
  auto cache = SmallFile();
  DataPageAddRow(format::kJet4, cache->WritePage(1), std::vector<uint8_t>(69, 0));  // as Access
  while (cache->page_count() < 600) cache->AllocatePage(0);
  SetGlobalPageFree(*cache, 10);
  // 600 pages: a 96-byte bitmap (768 pages) from page 0, as Access keeps it
  // for its own 743-page file; pages beyond the end of the file are free.
  std::vector<uint8_t> row = GlobalRow(*cache);
  ASSERT_EQ(row.size(), 5u + 96);
  EXPECT_EQ(row[0], format::kMapInline);
  EXPECT_EQ(le::Get32(&row[1]), 0u);
  for (uint32_t p = 0; p < 768; ++p) {
    EXPECT_EQ(UsageMapContains(*cache, kGlobal, p), p == 10 || p >= 600) << p;
  }
  while (cache->page_count() < 800) cache->AllocatePage(0);
  row = GlobalRow(*cache);
  ASSERT_EQ(row.size(), 5u + 128);
  EXPECT_TRUE(UsageMapContains(*cache, kGlobal, 10));
  EXPECT_FALSE(UsageMapContains(*cache, kGlobal, 799));
  EXPECT_TRUE(UsageMapContains(*cache, kGlobal, 800));
  // The second row of page 1 is kept, and the page's free space is right.
  auto second = RowAt(*cache, le::MakeRowPointer(1, 1));
  EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.end()), std::vector<uint8_t>(69, 0));
  auto page1 = cache->ReadPage(1);
  EXPECT_EQ(DataPageFreeSpace(format::kJet4, page1), kPage - 14 - 4 - (5 + 128) - 69);
  cache->Commit();
}

TEST(UsageMapTest, GlobalMapBecomesAReferenceMapWhenPageOneIsFull) {
  auto cache = SmallFile();
  // A page 1 with no room for a longer map row.
  DataPageAddRow(format::kJet4, cache->WritePage(1), std::vector<uint8_t>(3990, 0));
  SetGlobalPageFree(*cache, 2);
  while (cache->page_count() < 600) cache->AllocatePage(0);
  std::vector<uint8_t> row = GlobalRow(*cache);
  ASSERT_EQ(row.size(), 69u);
  EXPECT_EQ(row[0], format::kMapReference);
  // The free page kept its bit, on a bitmap page taken at the end of the
  // file; every other page is in use.
  const uint32_t bitmap = le::Get32(&row[1]);
  EXPECT_EQ(cache->ReadPage(bitmap)[0], format::kPageUsageMap);
  EXPECT_EQ(UsageMapPages(*cache, kGlobal), std::vector<uint32_t>{2});
  cache->AllocatePage(0);
  SetGlobalPageFree(*cache, 300);
  EXPECT_EQ(UsageMapPages(*cache, kGlobal), (std::vector<uint32_t>{2, 300}));
  cache->Commit();
}

// The last page of an inline map, wherever its bit lies among the map's
// bytes (the zero bytes past it are skipped eight at a time).
TEST(UsageMapTest, LastPageOfAnInlineMap) {
  auto cache = SmallFile();
  const uint32_t map = le::MakeRowPointer(2, 0);
  EXPECT_EQ(UsageMapLastPage(*cache, map), 0u);
  uint32_t last = 0;
  for (const uint32_t page : {1u, 7u, 8u, 63u, 64u, 200u, 447u, 448u, 511u}) {
    UsageMapSet(*cache, map, page, true);
    last = page;
    EXPECT_EQ(UsageMapLastPage(*cache, map), last) << page;
  }
  const std::pair<uint32_t, uint32_t> cleared[] = {
      {511, 448}, {448, 447}, {447, 200}, {200, 64}, {64, 63}, {63, 8}, {8, 7}, {7, 1}, {1, 0}};
  for (const auto& [page, before] : cleared) {
    UsageMapSet(*cache, map, page, false);
    EXPECT_EQ(UsageMapLastPage(*cache, map), before) << page;
  }
  cache->Commit();
}

TEST(PageCacheTest, RollbackForgetsChangesAndNewPages) {
  auto cache = SmallFile();
  const std::vector<uint8_t> before = MemoryFileBytes(cache->file());
  uint32_t page = cache->AllocatePage(le::MakeRowPointer(2, 0));
  EXPECT_EQ(page, 3u);
  cache->WritePage(2)[100] = 0x42;
  cache->Rollback();
  EXPECT_EQ(cache->page_count(), 3u);
  EXPECT_EQ(cache->ReadPage(2)[100], 0);
  EXPECT_TRUE(UsageMapPages(*cache, le::MakeRowPointer(2, 0)).empty());
  cache->Commit();
  EXPECT_EQ(MemoryFileBytes(cache->file()), before);
  EXPECT_THROW(cache->ReadPage(3), DamagedFile);
}

// Bytes in memory where one write fails (a transient disk error).
class FailingFile : public File {
 public:
  FailingFile(std::vector<uint8_t> bytes, int failing_write)
      : inner_(NewMemoryFile(std::move(bytes))), left_(failing_write) {}
  uint64_t Size() override { return inner_->Size(); }
  bool Read(uint64_t offset, size_t n, uint8_t* out) override {
    return inner_->Read(offset, n, out);
  }
  void Write(uint64_t offset, const uint8_t* data, size_t n) override {
    if (left_-- == 0) throw JetError("Disk or network error.", kEFail);
    inner_->Write(offset, data, n);
  }
  void Truncate(uint64_t size) override { inner_->Truncate(size); }
  void Sync() override {}
  const std::vector<uint8_t>& bytes() const { return MemoryFileBytes(*inner_); }

 private:
  std::unique_ptr<File> inner_;
  int left_;
};

TEST(PageCacheTest, FailedWriteLeavesTheFileAsBeforeTheStatement) {
  auto source = SmallFile();
  const std::vector<uint8_t> before = MemoryFileBytes(source->file());
  // The statement appends page 3 and changes pages 1 (global map) and 2:
  // the third write fails after the first two reached the file.
  auto owned = std::make_unique<FailingFile>(before, 2);
  FailingFile* file = owned.get();
  PageCache cache(std::move(owned), format::kJet4, true);
  cache.AllocatePage(le::MakeRowPointer(2, 0));
  cache.WritePage(2)[200] = 0x42;
  EXPECT_THROW(cache.Commit(), JetError);
  cache.Rollback();
  EXPECT_EQ(file->bytes(), before);
  cache.WritePage(2)[200] = 0x43;  // the cache takes the next statement
  cache.Commit();
  EXPECT_EQ(file->bytes()[2 * kPage + 200], 0x43);
}

// The same statements through a write-through cache and a write-back cache
// give the same file; the write-back cache leaves the file alone until Flush.
TEST(PageCacheTest, WriteBackWritesTheSameFileAtFlush) {
  auto base = SmallFile();
  const std::vector<uint8_t> before = MemoryFileBytes(base->file());
  PageCache through(NewMemoryFile(before), format::kJet4, true);
  PageCache back(NewMemoryFile(before), format::kJet4, true, nullptr, WriteMode::kWriteBack);
  for (PageCache* cache : {&through, &back}) {
    for (int statement = 0; statement < 3; ++statement) {
      uint32_t page = cache->AllocatePage(le::MakeRowPointer(2, 0));
      cache->WritePage(page)[10] = static_cast<uint8_t>(statement + 1);
      cache->WritePage(2)[300 + statement] = 0x42;
      cache->Commit();
    }
    // A failed statement in between changes nothing.
    cache->AllocatePage(0);
    cache->WritePage(2)[400] = 0x99;
    cache->Rollback();
  }
  EXPECT_EQ(MemoryFileBytes(back.file()), before);
  back.Flush();
  EXPECT_EQ(MemoryFileBytes(back.file()), MemoryFileBytes(through.file()));
  EXPECT_EQ(MemoryFileBytes(back.file()).size(), 6 * kPage);
  back.Flush();  // nothing left to write
  EXPECT_EQ(MemoryFileBytes(back.file()), MemoryFileBytes(through.file()));
}

// A write-back cache undoes a statement from the byte ranges it changed and
// the whole pages it changed, in whatever order they came: ranges before a
// page's whole copy, ranges after it, on several pages; the pages get new
// stamps, and the file at Flush holds the committed statements only.
TEST(PageCacheTest, WriteBackUndoesByteRangesAndWholePages) {
  auto base = SmallFile();
  const std::vector<uint8_t> before = MemoryFileBytes(base->file());
  PageCache through(NewMemoryFile(before), format::kJet4, true);
  PageCache back(NewMemoryFile(before), format::kJet4, true, nullptr, WriteMode::kWriteBack);
  for (PageCache* cache : {&through, &back}) {
    std::span<uint8_t> four = cache->WriteBytes(2, 100, 4);
    ASSERT_EQ(four.size(), 4u);
    std::fill(four.begin(), four.end(), uint8_t{0x11});
    cache->Commit();
  }
  const std::vector<uint8_t> page1(back.ReadPage(1).begin(), back.ReadPage(1).end());
  const std::vector<uint8_t> page2(back.ReadPage(2).begin(), back.ReadPage(2).end());
  const uint64_t stamp = back.PageStamp(2);
  back.WriteBytes(2, 101, 2)[0] = 0x22;
  back.WriteBytes(1, 70, 3)[2] = 0x33;
  back.WritePage(2)[102] = 0x44;           // a whole copy after a range
  back.WriteBytes(2, 4000, 10)[9] = 0x55;  // a range after the whole copy
  back.WriteBytes(1, 70, 1)[0] = 0x66;     // the same range again
  const uint32_t added = back.AllocatePage(0);
  back.WriteBytes(added, 0, 8)[0] = 0x77;
  back.Rollback();
  EXPECT_EQ(back.page_count(), 3u);
  EXPECT_TRUE(std::ranges::equal(back.ReadPage(1), page1));
  EXPECT_TRUE(std::ranges::equal(back.ReadPage(2), page2));
  EXPECT_NE(back.PageStamp(2), stamp);
  EXPECT_EQ(MemoryFileBytes(back.file()), before);  // nothing written before Flush
  back.Flush();
  EXPECT_EQ(MemoryFileBytes(back.file()), MemoryFileBytes(through.file()));
  EXPECT_EQ(MemoryFileBytes(back.file())[2 * kPage + 103], 0x11);
}

}  // namespace
}  // namespace jet
