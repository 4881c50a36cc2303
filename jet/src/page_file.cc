#include "page_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "errors.h"
#include "journal.h"
#include "le.h"
#include "posix_io.h"
#include "usage_map.h"
#include "verify.h"

namespace jet {
namespace {

// A file on disk. A writer's statements change pages inside the file through
// a shared mapping of it (WriteChanges): the changed bytes are copied, no
// system call per page. They are in the file's page cache the moment they are
// copied, as with pwrite: other processes read them, a writer killed after
// the copy leaves them, and fdatasync writes them to the disk. Everything
// else (appended pages, a private file's pages, restores) goes through
// pwritev, and so does every write where the address space is 32 bits or the
// file system cannot map the file.
//
// The mapping is only ever written below the file's length as this writer
// made it (size_); the file is locked, so nobody else shortens it. (A program
// that ignored the lock and cut the file short would make the copy fail with
// SIGBUS.) Our own Truncate only moves size_: the mapping may reach past the
// end of the file as long as nothing touches those bytes.
class DiskFile : public File {
 public:
  DiskFile(int fd, std::string path, bool writable)
      : fd_(fd), path_(std::move(path)), writable_(writable) {
    if (writable_) size_ = DiskFile::Size();
  }
  ~DiskFile() override {
    mapping_.Unmap();
    ::close(fd_);
  }

  uint64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw errors::DiskIo(path_, errno);
    return static_cast<uint64_t>(st.st_size);
  }
  bool Read(uint64_t offset, size_t n, uint8_t* out) override {
    return posix::ReadAll(fd_, offset, {out, n}, path_);
  }
  void Write(uint64_t offset, const uint8_t* data, size_t n) override {
    posix::WriteAll(fd_, offset, {data, n}, path_);
    Wrote(offset + n);
  }
  void Write(uint64_t offset, std::span<const std::span<const uint8_t>> parts) override {
    posix::WriteAll(fd_, offset, parts, path_);
    uint64_t end = offset;
    for (std::span<const uint8_t> p : parts) end += p.size();
    Wrote(end);
  }
  void WriteChanges(uint32_t page_size, std::span<const PageChange> changes) override {
    uint64_t end = 0;
    for (const PageChange& c : changes) {
      end = std::max(end, (static_cast<uint64_t>(c.page) + 1) * page_size);
    }
    uint8_t* map = writable_ && end <= size_ ? mapping_.Cover(fd_, end) : nullptr;
    if (!map) {
      File::WriteChanges(page_size, changes);
      return;
    }
    for (const PageChange& c : changes) {
      uint8_t* page = map + static_cast<uint64_t>(c.page) * page_size;
      for (const ByteRange& r : c.ranges) {
        std::memcpy(page + r.offset, c.after + r.offset, r.length);
        if (after_change_write_for_tests) after_change_write_for_tests();
      }
    }
  }
  void Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      throw errors::DiskIo(path_, errno);
    size_ = size;
  }
  void Sync() override {
    // Unmapped first: the kernel then takes the pages' changes from the
    // mapping in one step instead of cleaning it page by page while it
    // writes them (the next change maps the file again).
    mapping_.Unmap();
    posix::SyncData(fd_, path_);
  }
  uint64_t Identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw errors::DiskIo(path_, errno);
    return static_cast<uint64_t>(st.st_ino);
  }
  bool WriterActive() override {
    // Writers hold an exclusive lock for as long as they have the file open.
    if (::flock(fd_, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(fd_, LOCK_UN);
    return false;
  }

 private:
  void Wrote(uint64_t end) { size_ = std::max(size_, end); }

  int fd_;
  std::string path_;
  bool writable_;
  uint64_t size_ = 0;  // the file's length as this writer made it
  posix::Mapping mapping_;
};

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() override { return bytes_.size(); }
  bool Read(uint64_t offset, size_t n, uint8_t* out) override {
    if (offset > bytes_.size() || bytes_.size() - offset < n) return false;
    std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }
  using File::Write;
  void Write(uint64_t offset, const uint8_t* data, size_t n) override {
    if (bytes_.size() < offset + n) bytes_.resize(offset + n);
    std::memcpy(bytes_.data() + offset, data, n);
  }
  void Truncate(uint64_t size) override { bytes_.resize(size); }
  void Sync() override {}
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

void (*after_change_write_for_tests)() = nullptr;

namespace {

// Whether the 64 bytes at a and b are equal (branch-free, so that the
// compiler can use vector instructions).
bool SameBlock(const uint8_t* a, const uint8_t* b) {
  uint64_t diff = 0;
  for (size_t k = 0; k < 64; k += 8) diff |= le::Get64(a + k) ^ le::Get64(b + k);
  return diff == 0;
}

}  // namespace

void AppendChangedRanges(const uint8_t* a, const uint8_t* b, size_t n,
                         std::vector<ByteRange>& out) {
  // Ranges closer than this are one: a range costs its own entry.
  constexpr size_t kGap = 32;
  size_t open_start = 0, open_end = 0;  // the range being extended
  bool open = false;
  size_t i = 0;
  while (i < n) {
    // Far from an open range, equal blocks of 64 bytes are skipped at once.
    if ((!open || i > open_end + kGap) && i % 64 == 0 && i + 64 <= n && SameBlock(a + i, b + i)) {
      i += 64;
      continue;
    }
    if (le::Get64(a + i) != le::Get64(b + i)) {
      if (open && i <= open_end + kGap) {
        open_end = i + 8;
      } else {
        if (open) {
          out.push_back(
              {static_cast<uint16_t>(open_start), static_cast<uint16_t>(open_end - open_start)});
        }
        open = true;
        open_start = i;
        open_end = i + 8;
      }
    }
    i += 8;
  }
  if (open) {
    out.push_back(
        {static_cast<uint16_t>(open_start), static_cast<uint16_t>(open_end - open_start)});
  }
}

void File::WriteChanges(uint32_t page_size, std::span<const PageChange> changes) {
  std::vector<std::span<const uint8_t>> run;
  for (size_t i = 0; i < changes.size(); ++i) {
    run.emplace_back(changes[i].after, page_size);
    if (i + 1 == changes.size() || changes[i + 1].page != changes[i].page + 1) {
      const uint32_t first = changes[i].page + 1 - static_cast<uint32_t>(run.size());
      Write(static_cast<uint64_t>(first) * page_size, run);
      run.clear();
      if (after_change_write_for_tests) after_change_write_for_tests();
    }
  }
}

void File::Write(uint64_t offset, std::span<const std::span<const uint8_t>> parts) {
  for (std::span<const uint8_t> p : parts) {
    Write(offset, p.data(), p.size());
    offset += p.size();
  }
}

std::unique_ptr<File> OpenDiskFile(const std::string& path, bool* writable_inout) {
  bool writable = *writable_inout;
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  *writable_inout = writable;
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw errors::FileNotFound(path);
    throw errors::FileInUse(path);  // no permission: Jet gives the same text
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw errors::UnrecognizedFormat(path, "not a regular file");
  }
  if (writable && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw errors::FileInUse(path);
  }
  return std::make_unique<DiskFile>(fd, path, writable);
}

std::unique_ptr<File> NewMemoryFile(std::vector<uint8_t> bytes) {
  return std::make_unique<MemoryFile>(std::move(bytes));
}

const std::vector<uint8_t>& MemoryFileBytes(const File& file) {
  return static_cast<const MemoryFile&>(file).bytes();
}

PageCache::~PageCache() {
  if (journal_) {
    try {
      journal_->Finish();
    } catch (const JetError&) {
      // The journal stays; the next writer judges it.
    }
  }
}

PageCache::PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable)
    : PageCache(std::move(file), layout, writable, nullptr) {}

PageCache::PageCache(std::unique_ptr<File> file, const format::Layout& layout, bool writable,
                     std::unique_ptr<Journal> journal, WriteMode mode)
    : file_(std::move(file)),
      journal_(std::move(journal)),
      layout_(layout),
      writable_(writable),
      mode_(mode) {
  page_count_ = static_cast<uint32_t>(file_->Size() / layout_.page_size);
  committed_page_count_ = page_count_;
}

uint8_t* PageCache::Load(uint32_t page) {
  auto it = pages_.find(page);
  if (it != pages_.end()) return it->second.get();
  if (page >= page_count_) {
    ThrowDamaged("page " + std::to_string(page) + " is beyond the end of the file (" +
                 std::to_string(page_count_) + " pages)");
  }
  std::unique_ptr<uint8_t[]> buf = NewBuffer();
  if (auto restored = restored_.find(page);
      restored != restored_.end() && restored->second.size() == layout_.page_size) {
    std::memcpy(buf.get(), restored->second.data(), layout_.page_size);
  } else if (!file_->Read(static_cast<uint64_t>(page) * layout_.page_size, layout_.page_size,
                          buf.get())) {
    ThrowDamaged("page " + std::to_string(page) + " is truncated");
  }
  uint8_t* raw = buf.get();
  pages_.emplace(page, std::move(buf));
  Restamp(page);
  return raw;
}

void PageCache::Restamp(uint32_t page) {
  static std::atomic<uint64_t> clock{0};
  if (page >= stamps_.size()) stamps_.resize(std::max<size_t>(page + 1, 2 * stamps_.size()), 0);
  stamps_[page] = ++clock;
}

std::span<const uint8_t> PageCache::ReadPage(uint32_t page) {
  return {Load(page), layout_.page_size};
}

void PageCache::BeforeFirstChange() {
  VerifyFileForWrite(*this, file_->Size());
  change_checked_ = true;
}

void PageCache::ShowRestored(std::map<uint32_t, std::vector<uint8_t>> pages, uint32_t page_count) {
  page_count_ = committed_page_count_ = page_count;
  restored_ = std::move(pages);
  stamps_.clear();
}

std::span<uint8_t> PageCache::WritePage(uint32_t page) {
  if (!writable_) throw errors::ReadOnly();
  if (!change_checked_) BeforeFirstChange();
  uint8_t* raw = Load(page);
  if (page < committed_page_count_ && !undo_.contains(page)) {
    std::unique_ptr<uint8_t[]> copy = NewBuffer();
    std::memcpy(copy.get(), raw, layout_.page_size);
    undo_.emplace(page, std::move(copy));
  }
  Restamp(page);
  return {raw, layout_.page_size};
}

uint32_t PageCache::AllocatePage(uint32_t usage_map) {
  if (!writable_) throw errors::ReadOnly();
  if (!change_checked_) BeforeFirstChange();
  if (page_count_ >= 0xFFFFFF) throw JetError("The database has reached its maximum size.", kEFail);
  uint32_t page = page_count_++;
  std::unique_ptr<uint8_t[]> buf = NewBuffer();
  std::memset(buf.get(), 0, layout_.page_size);
  pages_[page] = std::move(buf);
  Restamp(page);
  SetGlobalPageUsed(*this, page);
  if (usage_map != 0) UsageMapSet(*this, usage_map, page, true);
  return page;
}

void PageCache::Commit() {
  if (broken_) throw errors::DiskIo("database", "an earlier write failed");
  if (mode_ == WriteMode::kWriteBack) {
    // Nobody else reads the file before Flush(): the pages wait in memory.
    for (auto& [page, copy] : undo_) {
      MarkUnwritten(page);
      spare_.push_back(std::move(copy));
    }
    for (uint32_t page = committed_page_count_; page < page_count_; ++page) MarkUnwritten(page);
    undo_.clear();
    committed_page_count_ = page_count_;
    TrimCache();
    return;
  }
  // The statement's changes: per changed page the byte ranges that differ
  // (a page asked for writing but left as it was is no change).
  const uint32_t ps = layout_.page_size;
  changes_.clear();
  ranges_.clear();
  // Room for every range at once: the spans into ranges_ stay valid.
  ranges_.reserve(undo_.size() * (ps / 8));
  for (const auto& [page, copy] : undo_) {
    const size_t first = ranges_.size();
    const uint8_t* now = pages_.at(page).get();
    AppendChangedRanges(copy.get(), now, ps, ranges_);
    if (ranges_.size() != first) {
      changes_.push_back(
          {page, copy.get(), now,
           std::span<const ByteRange>(ranges_.data() + first, ranges_.size() - first)});
    }
  }
  if (changes_.empty() && page_count_ == committed_page_count_) {
    ForgetUndo();
    TrimCache();
    return;
  }
  if (journal_) journal_->BeforeWrite(committed_page_count_, page_count_, changes_);
  try {
    // New pages first (one write: they follow each other), as the changed
    // pages point to them; then the changes.
    std::vector<std::span<const uint8_t>> run;
    for (uint32_t page = committed_page_count_; page < page_count_; ++page) {
      run.emplace_back(pages_.at(page).get(), ps);
    }
    if (!run.empty()) file_->Write(static_cast<uint64_t>(committed_page_count_) * ps, run);
    if (!changes_.empty()) file_->WriteChanges(ps, changes_);
  } catch (const JetError&) {
    // Put the file back as it was before the statement (the caller rolls the
    // cache back); if even that fails, the journal keeps what the next
    // writer needs and this cache takes no further statement.
    try {
      for (auto& [page, copy] : undo_) {
        file_->Write(static_cast<uint64_t>(page) * ps, copy.get(), ps);
      }
      file_->Truncate(static_cast<uint64_t>(committed_page_count_) * ps);
    } catch (const JetError&) {
      broken_ = true;
    }
    if (journal_) journal_->Forget();
    throw;
  }
  ForgetUndo();
  committed_page_count_ = page_count_;
  if (journal_) journal_->AfterWrite(page_count_);
  TrimCache();
}

void PageCache::ForgetUndo() {
  for (auto& [page, copy] : undo_) spare_.push_back(std::move(copy));
  undo_.clear();
}

void PageCache::MarkUnwritten(uint32_t page) {
  if (page >= unwritten_marks_.size()) unwritten_marks_.resize(page_count_);
  if (unwritten_marks_[page]) return;
  unwritten_marks_[page] = true;
  unwritten_.push_back(page);
}

void PageCache::Flush() {
  if (unwritten_.empty()) return;
  if (broken_) throw errors::DiskIo("database", "an earlier write failed");
  std::sort(unwritten_.begin(), unwritten_.end());
  try {
    WritePages(unwritten_);
  } catch (const JetError&) {
    // Part of the pages may be in the file: it is no longer whole.
    broken_ = true;
    throw;
  }
  for (uint32_t page : unwritten_) unwritten_marks_[page] = false;
  unwritten_.clear();
}

void PageCache::WritePages(const std::vector<uint32_t>& pages) {
  // Runs of consecutive pages go to the file in one write each.
  constexpr size_t kRunPages = 64;
  const size_t page_size = layout_.page_size;
  std::vector<uint8_t> run;
  run.reserve(kRunPages * page_size);
  size_t i = 0;
  while (i < pages.size()) {
    const uint32_t first = pages[i];
    run.clear();
    while (i < pages.size() && pages[i] == first + run.size() / page_size &&
           run.size() < kRunPages * page_size) {
      const uint8_t* image = pages_.at(pages[i]).get();
      run.insert(run.end(), image, image + page_size);
      ++i;
    }
    file_->Write(static_cast<uint64_t>(first) * page_size, run.data(), run.size());
  }
}

std::unique_ptr<uint8_t[]> PageCache::NewBuffer() {
  // Every caller fills the whole buffer (a read, a copy, zeros): no value
  // initialisation first.
  if (spare_.empty()) return std::make_unique_for_overwrite<uint8_t[]>(layout_.page_size);
  std::unique_ptr<uint8_t[]> buf = std::move(spare_.back());
  spare_.pop_back();
  return buf;
}

void PageCache::TrimCache() {
  // A write-through cache holds nothing the file lacks: it keeps fewer pages.
  const size_t cap = mode_ == WriteMode::kWriteBack ? kCapBytes : kWriteThroughCapBytes;
  if (pages_.size() * layout_.page_size <= cap) return;
  Flush();
  // The buffers serve the pages read and made next (memory the process
  // already uses costs no page faults).
  for (auto& [page, buf] : pages_) spare_.push_back(std::move(buf));
  pages_.clear();
}

void PageCache::Rollback() {
  for (auto& [page, copy] : undo_) {
    pages_[page] = std::move(copy);
    Restamp(page);
  }
  undo_.clear();
  for (uint32_t page = committed_page_count_; page < page_count_; ++page) {
    pages_.erase(page);
    Restamp(page);
  }
  page_count_ = committed_page_count_;
}

void PageCache::Finish() {
  if (journal_) {
    journal_->Finish();
  } else if (writable_) {
    file_->Sync();
  }
}

}  // namespace jet
