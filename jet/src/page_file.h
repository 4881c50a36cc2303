// Page files: the bytes of a database file (a real file or one in memory)
// and the page cache over them that implements PageStore with per-statement
// changes: Commit() writes the changed pages through to the file (or, for a
// private file, keeps them for Flush()), Rollback() forgets them, so a failed
// statement changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "page_store.h"

namespace jet {

// Random-access bytes of one file. Methods throw JetError on I/O failure.
class File {
 public:
  virtual ~File() = default;
  virtual uint64_t Size() = 0;
  // Reads exactly n bytes at offset; returns false when the file is shorter.
  virtual bool Read(uint64_t offset, size_t n, uint8_t* out) = 0;
  virtual void Write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  virtual void Truncate(uint64_t size) = 0;
  virtual void Sync() = 0;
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

// The rollback journal beside a database file ("<file>-journal"): before a
// statement's pages are written, their old bytes go to the journal, so that
// a process killed in the middle of writing them leaves a file the next
// writer restores to the state before that statement.
class Journal {
 public:
  // Creates or opens the journal of the database at db_path.
  explicit Journal(std::string db_path);
  ~Journal();
  // Records the old bytes of pages about to be overwritten and the page
  // count before the statement.
  void Record(uint32_t page_size, uint32_t page_count,
              const std::map<uint32_t, std::unique_ptr<uint8_t[]>>& old_pages);
  // The statement is in the file: the journal no longer applies.
  void Clear();
  // Deletes the journal file (at close).
  void Remove();
  // If a complete journal lies beside the database, writes its old pages
  // back and cuts the file to its old length. Called before a writer reads
  // the file.
  static void Recover(const std::string& db_path, File& db);

 private:
  std::string path_;
  int fd_ = -1;
  bool dirty_ = false;
  std::vector<uint8_t> buffer_;
};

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

  // REQUIRES: file's size is checked by the caller (header read). With a
  // journal, Commit records the old pages there first.
  PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable,
            std::unique_ptr<Journal> journal = nullptr, WriteMode mode = WriteMode::kWriteThrough);
  ~PageCache() override;

  const format::Layout& layout() const override { return layout_; }
  uint32_t page_count() const override { return page_count_; }
  std::span<const uint8_t> ReadPage(uint32_t page) override;
  std::span<uint8_t> WritePage(uint32_t page) override;
  uint32_t AllocatePage(uint32_t usage_map) override;

  // Ends the current statement successfully: write-through writes every page
  // it changed to the file; write-back keeps them for Flush().
  void Commit();
  // Writes every committed page not yet in the file, in page order.
  void Flush();
  // Restores every page changed since the last Commit/Rollback and forgets
  // pages allocated since then.
  void Rollback();
  // Flushes and syncs the file.
  void Sync();

  File& file() { return *file_; }
  bool writable() const { return writable_; }

 private:
  uint8_t* Load(uint32_t page);
  void WritePages(const std::vector<uint32_t>& pages);
  // Drops the page images once they pass kCapBytes (all of them are in the
  // file by then).
  void TrimCache();

  std::unique_ptr<File> file_;
  std::unique_ptr<Journal> journal_;
  const format::Layout& layout_;
  bool writable_;
  WriteMode mode_;
  bool broken_ = false;  // a failed write could not be undone
  uint32_t page_count_ = 0;
  uint32_t committed_page_count_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> pages_;
  std::map<uint32_t, std::unique_ptr<uint8_t[]>> undo_;  // page -> bytes before the statement
  std::vector<std::unique_ptr<uint8_t[]>> spare_;        // undo buffers for reuse
  std::set<uint32_t> unwritten_;  // write-back: committed pages not yet in the file
};

}  // namespace jet
