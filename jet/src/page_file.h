// Page files: the bytes of a database file (a real file or one in memory)
// and the page cache over them that implements PageStore with per-statement
// changes: Commit() writes the changed pages through to the file (or, for a
// private file, keeps them for Flush()), Rollback() forgets them, so a failed
// statement changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "page_store.h"

namespace jet {

// A run of bytes inside a page.
struct ByteRange {
  uint16_t offset;
  uint16_t length;
};

// One page a statement changes: its bytes before and after the statement,
// and the ranges where they differ (bytes between the ranges are equal).
struct PageChange {
  uint32_t page;
  const uint8_t* before;
  const uint8_t* after;
  std::span<const ByteRange> ranges;
};

// Appends to `out` the ranges where the n bytes at a and b differ, in
// 8-byte steps; ranges less than 32 bytes apart are joined. REQUIRES: n is a
// multiple of 8 and below 65536.
void AppendChangedRanges(const uint8_t* a, const uint8_t* b, size_t n, std::vector<ByteRange>& out);

// Tests only: when set, called after each write of WriteChanges (a range
// into a mapped file, a run of pages otherwise), so that a test can stop a
// writer in the middle of a statement.
extern void (*after_change_write_for_tests)();

// Random-access bytes of one file. Methods throw JetError on I/O failure.
class File {
 public:
  virtual ~File() = default;
  virtual uint64_t Size() = 0;
  // Reads exactly n bytes at offset; returns false when the file is shorter.
  virtual bool Read(uint64_t offset, size_t n, uint8_t* out) = 0;
  virtual void Write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  // Writes the parts one after another from offset.
  virtual void Write(uint64_t offset, std::span<const std::span<const uint8_t>> parts);
  // Writes a statement's changed pages (each page's `after` bytes; the file
  // holds the `before` bytes outside the ranges). By default whole pages, a
  // run of neighbours in one write.
  virtual void WriteChanges(uint32_t page_size, std::span<const PageChange> changes);
  virtual void Truncate(uint64_t size) = 0;
  virtual void Sync() = 0;
  // Tells files apart that have the same name at different times (the
  // inode of a file on disk; 0 in memory).
  virtual uint64_t Identity() { return 0; }
  // Whether another process holds the file open for writing.
  virtual bool WriterActive() { return false; }
};

// A file on disk. Open throws "Could not find file" when missing; when
// writable, it takes an exclusive lock so that a second writer is refused
// with Jet's "already opened exclusively" error. A file the process may only
// read is opened for reading, as Jet does; *writable then becomes false.
std::unique_ptr<File> OpenDiskFile(const std::string& path, bool* writable);

// A file in memory (tests, fuzzing). The bytes are shared with the caller's
// vector only at construction.
std::unique_ptr<File> NewMemoryFile(std::vector<uint8_t> bytes);
// The current bytes of a memory file made by NewMemoryFile.
const std::vector<uint8_t>& MemoryFileBytes(const File& file);

class Journal;

// How a writable cache hands a statement's pages to the file.
enum class WriteMode {
  kWriteThrough,  // each statement's pages reach the file when it completes
  kWriteBack,     // pages reach the file at Flush(), in page order (private files)
};

class PageCache : public PageStore {
 public:
  // Bytes of page images a cache keeps between statements; past this, clean
  // pages are dropped (and a write-back cache writes its changed pages first).
  static constexpr size_t kCapBytes = size_t{32} << 20;
  static constexpr size_t kWriteThroughCapBytes = size_t{4} << 20;

  // REQUIRES: file's size is checked by the caller (header read). With a
  // journal, Commit records each statement there before writing its pages.
  PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable,
            std::unique_ptr<Journal> journal, WriteMode mode = WriteMode::kWriteThrough);
  PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable);
  ~PageCache() override;

  const format::Layout& layout() const override { return layout_; }
  uint32_t page_count() const override { return page_count_; }
  std::span<const uint8_t> ReadPage(uint32_t page) override;
  std::span<uint8_t> WritePage(uint32_t page) override;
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
  // Syncs the file and deletes the journal (at close).
  void Finish();
  // Reading a file that a killed writer left half written: these pages and
  // this length stand in for the file's own (the journal's verdict).
  // REQUIRES: not writable, nothing read yet.
  void ShowRestored(std::map<uint32_t, std::vector<uint8_t>> pages, uint32_t page_count);

  File& file() { return *file_; }
  bool writable() const { return writable_; }

 private:
  uint8_t* Load(uint32_t page);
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
  void Restamp(uint32_t page);

  std::unique_ptr<File> file_;
  std::unique_ptr<Journal> journal_;
  const format::Layout& layout_;
  bool writable_;
  WriteMode mode_;
  bool broken_ = false;          // a failed write could not be undone
  bool change_checked_ = false;  // BeforeFirstChange passed
  uint32_t page_count_ = 0;
  uint32_t committed_page_count_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> pages_;
  std::vector<uint64_t> stamps_;                         // per page (PageStamp)
  std::map<uint32_t, std::unique_ptr<uint8_t[]>> undo_;  // page -> bytes before the statement
  std::vector<std::unique_ptr<uint8_t[]>> spare_;        // undo buffers for reuse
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
