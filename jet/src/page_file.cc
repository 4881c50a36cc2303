#include "page_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "le.h"
#include "usage_map.h"

namespace jet {
namespace {

class DiskFile : public File {
 public:
  DiskFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~DiskFile() override { ::close(fd_); }

  uint64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw errors::DiskIo(path_, std::strerror(errno));
    return static_cast<uint64_t>(st.st_size);
  }
  bool Read(uint64_t offset, size_t n, uint8_t* out) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw errors::DiskIo(path_, std::strerror(errno));
      if (r == 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  }
  void Write(uint64_t offset, const uint8_t* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) throw errors::DiskIo(path_, std::strerror(errno));
      done += static_cast<size_t>(r);
    }
  }
  void Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      throw errors::DiskIo(path_, std::strerror(errno));
  }
  void Sync() override {
    if (::fsync(fd_) != 0) throw errors::DiskIo(path_, std::strerror(errno));
  }

 private:
  int fd_;
  std::string path_;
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
  return std::make_unique<DiskFile>(fd, path);
}

std::unique_ptr<File> NewMemoryFile(std::vector<uint8_t> bytes) {
  return std::make_unique<MemoryFile>(std::move(bytes));
}

const std::vector<uint8_t>& MemoryFileBytes(const File& file) {
  return static_cast<const MemoryFile&>(file).bytes();
}

namespace {

constexpr uint32_t kJournalMagic = 0x4A565854;  // "TXVJ"
constexpr size_t kJournalHeader = 20;           // magic, page size, page count, n, 0

}  // namespace

Journal::Journal(std::string db_path) : path_(std::move(db_path) + "-journal") {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw errors::DiskIo(path_, std::strerror(errno));
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::Record(uint32_t page_size, uint32_t page_count,
                     const std::map<uint32_t, std::unique_ptr<uint8_t[]>>& old_pages) {
  buffer_.resize(kJournalHeader + old_pages.size() * (4 + static_cast<size_t>(page_size)));
  uint8_t* at = buffer_.data() + kJournalHeader;
  for (const auto& [page, bytes] : old_pages) {
    le::Put32(at, page);
    std::memcpy(at + 4, bytes.get(), page_size);
    at += 4 + page_size;
  }
  le::Put32(&buffer_[0], kJournalMagic);
  le::Put32(&buffer_[4], page_size);
  le::Put32(&buffer_[8], page_count);
  le::Put32(&buffer_[12], static_cast<uint32_t>(old_pages.size()));
  le::Put32(&buffer_[16], 0);
  // The body first, the header with its magic last: a journal without the
  // magic is ignored, so a writer killed while writing it loses nothing.
  auto write_all = [&](size_t from, size_t to) {
    while (from < to) {
      ssize_t r = ::pwrite(fd_, buffer_.data() + from, to - from, static_cast<off_t>(from));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) throw errors::DiskIo(path_, std::strerror(errno));
      from += static_cast<size_t>(r);
    }
  };
  write_all(kJournalHeader, buffer_.size());
  write_all(0, kJournalHeader);
  dirty_ = true;
}

void Journal::Clear() {
  if (!dirty_) return;
  const uint8_t zero[4] = {};
  if (::pwrite(fd_, zero, 4, 0) != 4) throw errors::DiskIo(path_, std::strerror(errno));
  dirty_ = false;
}

void Journal::Remove() {
  Clear();
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

void Journal::Recover(const std::string& db_path, File& db) {
  const std::string path = db_path + "-journal";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  ssize_t r;
  while ((r = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + r);
  ::close(fd);
  if (bytes.size() < kJournalHeader || le::Get32(&bytes[0]) != kJournalMagic) return;
  uint32_t page_size = le::Get32(&bytes[4]);
  uint32_t page_count = le::Get32(&bytes[8]);
  uint32_t n = le::Get32(&bytes[12]);
  if ((page_size != 2048 && page_size != 4096) || n > bytes.size() / page_size) return;
  size_t size = kJournalHeader + static_cast<size_t>(n) * (4 + page_size);
  if (bytes.size() < size) return;
  for (size_t at = kJournalHeader; at < size; at += 4 + page_size) {
    uint32_t page = le::Get32(&bytes[at]);
    db.Write(static_cast<uint64_t>(page) * page_size, &bytes[at + 4], page_size);
  }
  db.Truncate(static_cast<uint64_t>(page_count) * page_size);
  db.Sync();
  int wfd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (wfd >= 0) {
    const uint8_t zero[4] = {};
    if (::pwrite(wfd, zero, 4, 0) != 4) {
      ::close(wfd);
      throw errors::DiskIo(path, std::strerror(errno));
    }
    ::close(wfd);
  }
}

PageCache::~PageCache() {
  if (journal_) {
    try {
      journal_->Remove();
    } catch (const JetError&) {
      // A leftover empty journal is harmless.
    }
  }
}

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
  auto buf = std::make_unique<uint8_t[]>(layout_.page_size);
  if (!file_->Read(static_cast<uint64_t>(page) * layout_.page_size, layout_.page_size, buf.get())) {
    ThrowDamaged("page " + std::to_string(page) + " is truncated");
  }
  uint8_t* raw = buf.get();
  pages_.emplace(page, std::move(buf));
  return raw;
}

std::span<const uint8_t> PageCache::ReadPage(uint32_t page) {
  return {Load(page), layout_.page_size};
}

std::span<uint8_t> PageCache::WritePage(uint32_t page) {
  if (!writable_) throw errors::ReadOnly();
  uint8_t* raw = Load(page);
  if (page < committed_page_count_ && !undo_.contains(page)) {
    std::unique_ptr<uint8_t[]> copy;
    if (spare_.empty()) {
      copy = std::make_unique<uint8_t[]>(layout_.page_size);
    } else {
      copy = std::move(spare_.back());
      spare_.pop_back();
    }
    std::memcpy(copy.get(), raw, layout_.page_size);
    undo_.emplace(page, std::move(copy));
  }
  return {raw, layout_.page_size};
}

uint32_t PageCache::AllocatePage(uint32_t usage_map) {
  if (!writable_) throw errors::ReadOnly();
  if (page_count_ >= 0xFFFFFF) throw JetError("The database has reached its maximum size.", kEFail);
  uint32_t page = page_count_++;
  auto buf = std::make_unique<uint8_t[]>(layout_.page_size);
  std::memset(buf.get(), 0, layout_.page_size);
  pages_[page] = std::move(buf);
  SetGlobalPageUsed(*this, page);
  if (usage_map != 0) UsageMapSet(*this, usage_map, page, true);
  return page;
}

void PageCache::Commit() {
  if (broken_) throw errors::DiskIo("database", "an earlier write failed");
  if (mode_ == WriteMode::kWriteBack) {
    // Nobody else reads the file before Flush(): the pages wait in memory.
    for (auto& [page, copy] : undo_) {
      unwritten_.insert(page);
      spare_.push_back(std::move(copy));
    }
    for (uint32_t page = committed_page_count_; page < page_count_; ++page) {
      unwritten_.insert(page);
    }
    undo_.clear();
    committed_page_count_ = page_count_;
    TrimCache();
    return;
  }
  // Only overwritten pages need their old bytes kept; appended pages are cut
  // off by the recorded page count.
  const bool journaled = journal_ && !undo_.empty();
  if (journaled) journal_->Record(layout_.page_size, committed_page_count_, undo_);
  try {
    // New pages first: the changed pages point to them.
    for (uint32_t page = committed_page_count_; page < page_count_; ++page) {
      file_->Write(static_cast<uint64_t>(page) * layout_.page_size, pages_.at(page).get(),
                   layout_.page_size);
    }
    for (auto& [page, copy] : undo_) {
      file_->Write(static_cast<uint64_t>(page) * layout_.page_size, pages_.at(page).get(),
                   layout_.page_size);
    }
  } catch (const JetError&) {
    // Put the file back as it was before the statement (the caller rolls the
    // cache back); if even that fails, the journal keeps what the next
    // writer needs and this cache takes no further statement.
    try {
      for (auto& [page, copy] : undo_) {
        file_->Write(static_cast<uint64_t>(page) * layout_.page_size, copy.get(),
                     layout_.page_size);
      }
      file_->Truncate(static_cast<uint64_t>(committed_page_count_) * layout_.page_size);
      if (journaled) journal_->Clear();
    } catch (const JetError&) {
      broken_ = true;
    }
    throw;
  }
  if (journaled) journal_->Clear();
  for (auto& [page, copy] : undo_) spare_.push_back(std::move(copy));
  undo_.clear();
  committed_page_count_ = page_count_;
  TrimCache();
}

void PageCache::Flush() {
  if (unwritten_.empty()) return;
  if (broken_) throw errors::DiskIo("database", "an earlier write failed");
  std::vector<uint32_t> pages(unwritten_.begin(), unwritten_.end());
  try {
    WritePages(pages);
  } catch (const JetError&) {
    // Part of the pages may be in the file: it is no longer whole.
    broken_ = true;
    throw;
  }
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

void PageCache::TrimCache() {
  if (pages_.size() * layout_.page_size <= kCapBytes) return;
  Flush();
  pages_.clear();
}

void PageCache::Rollback() {
  for (auto& [page, copy] : undo_) pages_[page] = std::move(copy);
  undo_.clear();
  for (uint32_t page = committed_page_count_; page < page_count_; ++page) pages_.erase(page);
  page_count_ = committed_page_count_;
}

void PageCache::Sync() { file_->Sync(); }

}  // namespace jet
