/*
 * Wraps pread, pwritev and fdatasync so that each call either moves every byte or throws a disk
 * error naming the file. Interrupted calls and short counts are retried. Mapping keeps one shared
 * mapping of a file that grows in large steps and stops trying once mmap has failed.
 */
#include "posix_io.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "errors.h"

namespace jet::posix {

void WriteAll(int fd, uint64_t offset, std::span<const std::span<const uint8_t>> parts,
              const std::string& path) {
  std::vector<iovec> iov;
  iov.reserve(parts.size());
  for (std::span<const uint8_t> p : parts) {
    // Empty parts are dropped, so that every iovec counted below carries bytes.
    if (!p.empty()) iov.push_back({const_cast<uint8_t*>(p.data()), p.size()});
  }
  size_t first = 0;
  while (first < iov.size()) {
    // Each call takes at most IOV_MAX vectors, and the loop sends the rest.
    const int count = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
    ssize_t r = ::pwritev(fd, &iov[first], count, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    // A write of 0 bytes is reported as ENOSPC, since retrying it would never make progress.
    if (r <= 0) throw errors::DiskIo(path, r < 0 ? errno : ENOSPC);
    offset += static_cast<uint64_t>(r);
    // Skip what was written, possibly ending inside a part.
    auto done = static_cast<size_t>(r);
    while (first < iov.size() && done >= iov[first].iov_len) done -= iov[first++].iov_len;
    // With parts of 4096 and 4096 bytes and r = 5000, first moves to the second part and done =
    // 904, which is left with 3192 bytes from offset 904.
    if (done > 0) {
      iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
      iov[first].iov_len -= done;
    }
  }
}

void WriteAll(int fd, uint64_t offset, std::span<const uint8_t> data, const std::string& path) {
  const std::span<const uint8_t> parts[] = {data};
  WriteAll(fd, offset, parts, path);
}

bool ReadAll(int fd, uint64_t offset, std::span<uint8_t> out, const std::string& path) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t r =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw errors::DiskIo(path, errno);
    // The file ended early; `out` keeps the bytes read so far.
    if (r == 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

void SyncData(int fd, const std::string& path) {
  if (::fdatasync(fd) != 0) throw errors::DiskIo(path, errno);
}

Mapping::~Mapping() { Unmap(); }

void Mapping::Unmap() {
  if (base_) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
}

uint8_t* Mapping::Cover(int fd, uint64_t end) {
  if (end <= length_) return base_;
  // failed_ is never cleared, so mmap is tried only once.
  if (failed_ || sizeof(void*) < 8) return nullptr;
  // Address space in steps of 64 MB, at least doubling: few remappings.
  constexpr uint64_t kStep = uint64_t{64} << 20;
  // From nothing, an end of 10 MB maps 64 MB; a later end of 70 MB maps max(70, 128) MB, which is
  // 128 MB.
  const uint64_t length = (std::max(end, 2 * length_) + kStep - 1) / kStep * kStep;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    failed_ = true;
    return nullptr;
  }
  // The old mapping goes only after the new one exists, and pointers into the old base become
  // invalid here.
  Unmap();
  base_ = static_cast<uint8_t*>(map);
  length_ = length;
  return base_;
}

}  // namespace jet::posix
