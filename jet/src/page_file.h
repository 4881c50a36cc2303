// The page cache over a database file (file.h) that implements PageStore with per-statement
// changes: Commit() writes the changed pages through to the file (or, for a
// private file, keeps them for Flush()), Rollback() forgets them, so a failed
// statement changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "file.h"
#include "page_store.h"

namespace jet {

// How a writable cache hands a statement's pages to the file.
enum class WriteMode {
  kWriteThrough,  // each statement's pages reach the file when it completes
  kWriteBack,     // pages reach the file at Flush(), in page order (private files)
};

class PageCache : public PageStore {
 public:
  // Bytes of page images a cache keeps between statements; past this, clean
  // pages are dropped (and a write-back cache writes its changed pages first).
  static constexpr size_t kCapBytes = size_t{4} << 20;
  static constexpr size_t kWriteThroughCapBytes = size_t{4} << 20;

  // REQUIRES: file's size is checked by the caller (header read). With a
  // journal, Commit records each statement there before writing its pages.
  PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable,
            std::unique_ptr<WriteLog> journal, WriteMode mode = WriteMode::kWriteThrough,
            bool sync_at_close = true);
  PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable);
  ~PageCache() override;

  const format::Layout& layout() const override { return layout_; }
  uint32_t page_count() const override { return page_count_; }
  std::span<const uint8_t> ReadPage(uint32_t page) override;
  std::span<uint8_t> WritePage(uint32_t page) override;
  std::span<uint8_t> WriteBytes(uint32_t page, size_t offset, size_t length) override;
  uint32_t AllocatePage(uint32_t usage_map) override;
  uint64_t PageStamp(uint32_t page) const override {
    return page < stamps_.size() ? stamps_[page] : 0;
  }

  // Ends the current statement successfully: write-through writes every page
  // it changed to the file; write-back keeps them for Flush().
  void Commit();
  // Writes every committed page not yet in the file, in page order.
  void Flush();
  // Restores every page changed since the last Commit/Rollback and forgets
  // pages allocated since then.
  void Rollback();
  // Syncs the file (unless its owner syncs it) and deletes the journal (at
  // close).
  void Finish();
  // Reading a file that a killed writer left half written: these pages and
  // this length stand in for the file's own (the journal's verdict).
  // REQUIRES: not writable, nothing read yet.
  void ShowRestored(std::map<uint32_t, std::vector<uint8_t>> pages, uint32_t page_count);

  File& file() { return *file_; }
  bool writable() const { return writable_; }

 private:
  uint8_t* Load(uint32_t page) {
    if (uint8_t* held = Held(page)) return held;
    return LoadAnew(page);
  }
  uint8_t* LoadAnew(uint32_t page);
  // The held image of a page, or null.
  uint8_t* Held(uint32_t page) const { return page < pages_.size() ? pages_[page].get() : nullptr; }
  // Holds buf as the image of page.
  void Hold(uint32_t page, std::unique_ptr<uint8_t[]> buf);
  // Drops the image of page (its buffer kept for reuse).
  void Drop(uint32_t page);
  // Before the first change since the file was opened: refuses a damaged
  // file (verify.h).
  void BeforeFirstChange();
  void WritePages(const std::vector<uint32_t>& pages);
  // Write-back: records a committed page for the next Flush().
  void MarkUnwritten(uint32_t page);
  // Drops the page images once they pass kCapBytes (all of them are in the
  // file by then).
  void TrimCache();
  // A page buffer: a spare one where there is one.
  std::unique_ptr<uint8_t[]> NewBuffer();
  // Keeps the undo copies' buffers for the next statement.
  void ForgetUndo();
  // Gives the page a new stamp.
  void Restamp(uint32_t page) {
    if (next_stamp_ == stamps_end_ || page >= stamps_.size()) {
      RestampAnew(page);
    } else {
      stamps_[page] = next_stamp_++;
    }
  }
  void RestampAnew(uint32_t page);

  std::unique_ptr<File> file_;
  std::unique_ptr<WriteLog> journal_;
  const format::Layout& layout_;
  bool writable_;
  WriteMode mode_;
  bool sync_at_close_;
  bool broken_ = false;          // a failed write could not be undone
  bool change_checked_ = false;  // BeforeFirstChange passed
  uint32_t page_count_ = 0;
  uint32_t committed_page_count_ = 0;
  // The page images held, by page number (null: not held), and how many
  // there are: a page is found without hashing, as every row looks up the
  // same few pages several times.
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
  size_t held_ = 0;
  std::vector<uint64_t> stamps_;  // per page (PageStamp)
  uint64_t next_stamp_ = 0;       // the cache's block of stamps: [next_stamp_, stamps_end_)
  uint64_t stamps_end_ = 0;
  // The pages the statement changed with their bytes before it, in the
  // order first changed, and a mark per page for those listed.
  std::vector<std::pair<uint32_t, std::unique_ptr<uint8_t[]>>> undo_;
  std::vector<bool> undo_marks_;
  // Write-back: the byte ranges the statement changed (WriteBytes) on pages
  // it has no whole copy of, in the order changed, with their bytes before
  // (in range_bytes_, one after the other).
  struct RangeUndo {
    uint32_t page;
    uint16_t offset;
    uint16_t length;
    size_t at;  // in range_bytes_
  };
  std::vector<RangeUndo> range_undo_;
  std::vector<uint8_t> range_bytes_;
  std::vector<std::unique_ptr<uint8_t[]>> spare_;  // undo buffers for reuse
  // Commit's list of the statement's changed pages and their ranges (kept
  // to reuse their memory).
  std::vector<PageChange> changes_;
  std::vector<ByteRange> ranges_;
  // Write-back: the committed pages not yet in the file, in no order, and a
  // mark per page for those listed.
  std::vector<uint32_t> unwritten_;
  std::vector<bool> unwritten_marks_;
  std::map<uint32_t, std::vector<uint8_t>> restored_;  // ShowRestored: pages read from here
};

}  // namespace jet
