#include "file.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "le.h"
#include "platform/file.h"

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
  DiskFile(platform::File file, std::string path, bool writable)
      : file_(std::move(file)), path_(std::move(path)), writable_(writable) {
    if (writable_) size_ = DiskFile::Size();
  }
  ~DiskFile() override { mapping_.Unmap(); }

  uint64_t Size() override {
    uint64_t size = 0;
    Check(file_.Size(&size));
    return size;
  }
  bool Read(uint64_t offset, size_t n, uint8_t* out) override {
    bool whole = false;
    Check(file_.ReadAt(offset, {out, n}, &whole));
    return whole;
  }
  void Write(uint64_t offset, const uint8_t* data, size_t n) override {
    Check(file_.WriteAt(offset, {data, n}));
    Wrote(offset + n);
  }
  void Write(uint64_t offset, std::span<const std::span<const uint8_t>> parts) override {
    Check(file_.WriteAt(offset, parts));
    uint64_t end = offset;
    for (std::span<const uint8_t> p : parts) end += p.size();
    Wrote(end);
  }
  void WriteChanges(uint32_t page_size, std::span<const PageChange> changes) override {
    uint64_t end = 0;
    for (const PageChange& c : changes) {
      end = std::max(end, (static_cast<uint64_t>(c.page) + 1) * page_size);
    }
    uint8_t* map = writable_ && end <= size_ ? mapping_.Cover(file_, end) : nullptr;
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
    Check(file_.Truncate(size));
    size_ = size;
  }
  void Sync() override {
    // Unmapped first: the kernel then takes the pages' changes from the
    // mapping in one step instead of cleaning it page by page while it
    // writes them (the next change maps the file again).
    mapping_.Unmap();
    Check(file_.SyncData());
  }
  uint64_t Identity() override {
    platform::FileId id;
    Check(file_.Identity(&id));
    return id.file;
  }
  bool WriterActive() override {
    // Writers hold an exclusive lock for as long as they have the file open.
    if (const platform::Error e = file_.TryLock(false)) {
      return e.kind() == platform::Error::Kind::kInUse;
    }
    file_.Unlock();
    return false;
  }
  const platform::File* OnDisk() const override { return &file_; }

 private:
  void Wrote(uint64_t end) { size_ = std::max(size_, end); }
  void Check(const platform::Error& e) const {
    if (e) throw errors::DiskIo(path_, e);
  }

  platform::File file_;
  std::string path_;
  bool writable_;
  uint64_t size_ = 0;  // the file's length as this writer made it
  platform::Mapping mapping_;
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
  using Kind = platform::Error::Kind;
  bool writable = *writable_inout;
  platform::File file;
  platform::Error error =
      platform::File::Open(path, writable ? platform::kReadWrite : platform::kRead, &file);
  if (error && writable && error.kind() == Kind::kDenied) {
    writable = false;
    error = platform::File::Open(path, platform::kRead, &file);
  }
  *writable_inout = writable;
  if (error) {
    if (error.kind() == Kind::kNotFound || error.kind() == Kind::kNotDirectory)
      throw errors::FileNotFound(path);
    throw errors::FileInUse(path);  // no permission: Jet gives the same text
  }
  if (file.Kind() != platform::EntryKind::kFile) {
    throw errors::UnrecognizedFormat(path, "not a regular file");
  }
  if (writable && file.TryLock(true)) throw errors::FileInUse(path);
  return std::make_unique<DiskFile>(std::move(file), path, writable);
}

std::unique_ptr<File> NewMemoryFile(std::vector<uint8_t> bytes) {
  return std::make_unique<MemoryFile>(std::move(bytes));
}

const std::vector<uint8_t>& MemoryFileBytes(const File& file) {
  return static_cast<const MemoryFile&>(file).bytes();
}

}  // namespace jet
