#include "journal.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

#include "errors.h"
#include "le.h"
#include "platform/file.h"
#include "platform/system.h"

namespace jet {
namespace {

// Journal layout. The header fills the first 512 bytes (one sector, written
// at once); sync-point images follow, then the record of the last statement.
//
// Header:          magic, version, page size, pages at the sync point (u32
//                  each), nonce (u64), the file's inode (u64), boot id (40
//                  bytes of text), checksum of the bytes before it (u64).
// Sync-point image: magic, page (u32), checksum of nonce, page and bytes
//                  (u64), then the page's bytes.
// Statement record: magic, n, pages before, pages after (u32), sequence,
//                  nonce (u64), the record's length in bytes, 0 (u32); then
//                  per changed page: page, number of ranges (u32), the sum
//                  of the page as the statement writes it (u64), the ranges
//                  (u16 offset, u16 length each), their old bytes, their new
//                  bytes; last a checksum of everything before it, seeded
//                  with the nonce (u64). A record cut short by a kill fails
//                  that checksum and is ignored: the statement had not yet
//                  written any page.
constexpr uint32_t kHeaderMagic = 0x4A565854;  // "TXVJ"
constexpr uint32_t kVersion = 3;
constexpr uint32_t kImageMagic = 0x49565854;   // "TXVI"
constexpr uint32_t kRecordMagic = 0x52565854;  // "TXVR"
constexpr size_t kHeaderBytes = 512;
constexpr size_t kBootIdOffset = 32;
constexpr size_t kBootIdBytes = 40;
constexpr size_t kHeaderChecksumOffset = kBootIdOffset + kBootIdBytes;
constexpr size_t kImageHead = 16;
constexpr size_t kRecordHead = 40;
constexpr size_t kRecordEntry = 16;
constexpr size_t kRangeBytes = 4;
constexpr size_t kRecordTrailer = 8;

// A sync point is made when the last one is this old, or the journal this long.
constexpr int64_t kSyncPointMillis = 1000;
constexpr uint64_t kMaxJournalBytes = 32u << 20;

uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A 64-bit checksum of a page: four interleaved multiply-rotate lanes, fast
// enough to run over every page a statement writes.
uint64_t Checksum(const uint8_t* p, size_t n, uint64_t seed) {
  constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t lane[4] = {seed + kP1 + kP2, seed + kP2, seed, seed - kP1};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (size_t k = 0; k < 4; ++k) {
      const uint64_t w = le::GetHost64(p + i + 8 * k);
      lane[k] = Rotl(lane[k] + w * kP2, 31) * kP1;
    }
  }
  uint64_t h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
  for (; i < n; ++i) h = (h ^ p[i]) * kP1;
  h ^= n;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP1;
  return h ^ (h >> 32);
}

// The sum of a page: over its 8-byte words, a mix of each word with its
// place, added up. A change of a few words updates it in their time (a
// statement's record carries the sum of each page it writes); any change of
// the page changes it but with a chance of 2^-64.
uint64_t WordTerm(size_t index, uint64_t word) {
  uint64_t x = word ^ (0x9E3779B97F4A7C15ull * (index + 1));
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t PageSum(const uint8_t* page, size_t page_size) {
  uint64_t sum = 0;
  for (size_t i = 0; i < page_size / 8; ++i) sum += WordTerm(i, le::Get64(page + 8 * i));
  return sum;
}

// The sum of c.after from the sum of c.before.
uint64_t UpdatedSum(uint64_t sum, const PageChange& c) {
  for (const ByteRange& r : c.ranges) {
    const size_t last = (static_cast<size_t>(r.offset) + r.length + 7) / 8;
    for (size_t i = r.offset / 8; i < last; ++i) {
      sum += WordTerm(i, le::Get64(c.after + 8 * i)) - WordTerm(i, le::Get64(c.before + 8 * i));
    }
  }
  return sum;
}

uint64_t ImageChecksum(uint64_t nonce, uint32_t page, const uint8_t* bytes, size_t n) {
  return Checksum(bytes, n, nonce ^ (0x9E3779B97F4A7C15ull * (page + 1ull)));
}

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t NewNonce() {
  std::random_device rd;
  return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(NowMillis());
}

std::string PageText(uint32_t page) { return "page " + std::to_string(page); }

// A parsed journal file.
struct Parsed {
  uint32_t page_size = 0;
  uint32_t sync_page_count = 0;
  uint64_t nonce = 0;
  uint64_t inode = 0;
  std::string boot_id;
  std::vector<std::pair<uint32_t, const uint8_t*>> images;  // sync-point images
  bool has_record = false;
  uint32_t before = 0, after = 0;
  struct Entry {
    uint32_t page;
    uint64_t new_sum;
    const uint8_t* ranges;  // count x (u16 offset, u16 length)
    uint32_t count;
    const uint8_t* old_bytes;  // the ranges' old bytes, one after another
    const uint8_t* new_bytes;  // and their new ones
  };
  std::vector<Entry> entries;
};

// The statement record at r (end: the end of the journal), when it is whole.
bool ParseRecord(const uint8_t* r, const uint8_t* end, uint32_t page_size, Parsed* out) {
  const auto left = [&](const uint8_t* p) { return static_cast<size_t>(end - p); };
  if (left(r) < kRecordHead + kRecordTrailer || le::Get32(r) != kRecordMagic ||
      le::Get64(r + 24) != out->nonce) {
    return false;
  }
  const size_t length = le::Get32(r + 32);
  if (length < kRecordHead + kRecordTrailer || length > left(r) ||
      le::Get64(r + length - kRecordTrailer) != Checksum(r, length - kRecordTrailer, out->nonce)) {
    return false;
  }
  // The record is whole; its inside is as this engine wrote it, and still
  // read with care.
  const uint8_t* stop = r + length - kRecordTrailer;
  const uint32_t n = le::Get32(r + 4);
  out->before = le::Get32(r + 8);
  out->after = le::Get32(r + 12);
  if (out->after < out->before) return false;
  const uint8_t* p = r + kRecordHead;
  std::vector<Parsed::Entry> entries;
  for (uint32_t i = 0; i < n; ++i) {
    if (static_cast<size_t>(stop - p) < kRecordEntry) return false;
    Parsed::Entry e{};
    e.page = le::Get32(p);
    e.count = le::Get32(p + 4);
    e.new_sum = le::Get64(p + 8);
    p += kRecordEntry;
    if (e.count > page_size / 8 || static_cast<size_t>(stop - p) < kRangeBytes * e.count) {
      return false;
    }
    e.ranges = p;
    size_t changed = 0;
    for (uint32_t k = 0; k < e.count; ++k) {
      const size_t offset = le::Get16(p + kRangeBytes * k);
      const size_t length_k = le::Get16(p + kRangeBytes * k + 2);
      if (offset + length_k > page_size) return false;
      changed += length_k;
    }
    p += kRangeBytes * e.count;
    if (static_cast<size_t>(stop - p) < 2 * changed) return false;
    e.old_bytes = p;
    e.new_bytes = p + changed;
    p += 2 * changed;
    entries.push_back(e);
  }
  out->entries = std::move(entries);
  out->has_record = true;
  return true;
}

bool Parse(const std::vector<uint8_t>& bytes, Parsed* out) {
  if (bytes.size() < kHeaderBytes) return false;
  const uint8_t* h = bytes.data();
  if (le::Get32(h) != kHeaderMagic || le::Get32(h + 4) != kVersion) return false;
  if (le::Get64(h + kHeaderChecksumOffset) != Checksum(h, kHeaderChecksumOffset, 0)) return false;
  out->page_size = le::Get32(h + 8);
  out->sync_page_count = le::Get32(h + 12);
  out->nonce = le::Get64(h + 16);
  out->inode = le::Get64(h + 24);
  const char* boot = reinterpret_cast<const char*>(h + kBootIdOffset);
  out->boot_id.assign(boot, strnlen(boot, kBootIdBytes));
  const size_t ps = out->page_size;
  if (ps != 2048 && ps != 4096) return false;

  size_t at = kHeaderBytes;
  while (bytes.size() - at >= kImageHead + ps) {
    const uint8_t* e = bytes.data() + at;
    const uint32_t page = le::Get32(e + 4);
    if (le::Get32(e) != kImageMagic ||
        le::Get64(e + 8) != ImageChecksum(out->nonce, page, e + kImageHead, ps)) {
      break;
    }
    out->images.emplace_back(page, e + kImageHead);
    at += kImageHead + ps;
  }
  ParseRecord(bytes.data() + at, bytes.data() + bytes.size(), out->page_size, out);
  return true;
}

JournalVerdict Stale(std::string reason) {
  JournalVerdict v;
  v.journal_present = true;
  v.outcome = JournalVerdict::Outcome::kStale;
  v.reason = std::move(reason);
  return v;
}

}  // namespace

std::string Journal::SystemBootId() { return platform::BootId().substr(0, kBootIdBytes); }

namespace {

void Check(const platform::Error& e, const std::string& path) {
  if (e) throw errors::DiskIo(path, e);
}

// Opens the journal at `path` beside the database `db` for reading; false
// when there is none. Throws the refusal of a journal the engine may not
// trust: a link (its writes and its pages would be those of whatever file it
// points to), no plain file (a folder, a pipe, a device), or a file that
// belongs to neither the database's owner nor the user the engine runs as
// (its pages would go into the database).
bool OpenExisting(const std::string& path, File& db, platform::File* out) {
  using Kind = platform::Error::Kind;
  const platform::Error e =
      platform::File::Open(path, platform::kRead | platform::kNoFollow | platform::kFileOnly, out);
  switch (e.kind()) {
    case Kind::kNone:
      break;
    case Kind::kNotFound:
      return false;
    case Kind::kLink:
      throw errors::JournalNotAFile(path, "a symbolic link");
    case Kind::kNotFile:
    case Kind::kIsDirectory:
      throw errors::JournalNotAFile(path, "a folder, a pipe or a device");
    default:
      throw errors::DiskIo(path, e);
  }
  std::string owner;
  if (const platform::File* disk = db.OnDisk(); disk && out->OwnedByAnother(&owner, disk)) {
    out->Close();
    throw errors::JournalOwner(path, owner);
  }
  return true;
}

// Moves the journal at `path` aside under a name of its own
// ("<journal>.stale", else "<journal>.stale.2" ...), never replacing a file
// kept there before: the name is taken by a new empty file first (exclusive,
// never through a link), which the journal then replaces. Returns the name.
std::string MoveAside(const std::string& path) {
  constexpr int kNames = 100;
  for (int n = 1;; ++n) {
    std::string aside = path + ".stale";
    if (n > 1) aside.append(".").append(std::to_string(n));
    platform::File placeholder;
    const platform::Error taken = platform::File::Open(
        aside,
        platform::kReadWrite | platform::kCreate | platform::kExclusive | platform::kNoFollow,
        &placeholder);
    if (taken.kind() == platform::Error::Kind::kExists && n < kNames) continue;
    Check(taken, aside);
    placeholder.Close();
    if (const platform::Error e = platform::RenameFile(path, aside)) {
      platform::RemoveFile(aside);
      throw errors::DiskIo(path, e);
    }
    return aside;
  }
}

}  // namespace

Journal::Journal(std::string db_path, File& db, uint32_t page_size)
    : db_path_(std::move(db_path)), path_(PathFor(db_path_)), db_(db), page_size_(page_size) {}

Journal::~Journal() { mapping_.Unmap(); }

void Journal::Put(uint64_t offset, std::span<const std::span<const uint8_t>> parts) {
  uint64_t end = offset;
  for (std::span<const uint8_t> p : parts) end += p.size();
  if (copy_ && end > allocated_) {
    // The file grows in steps with its blocks allocated now: a full disk is
    // an error here, never a fault in a later copy.
    constexpr uint64_t kStep = uint64_t{1} << 20;
    const uint64_t length = (end + kStep - 1) / kStep * kStep;
    const platform::Error e = file_.Allocate(allocated_, length - allocated_);
    if (!e) {
      allocated_ = length;
    } else if (e.kind() == platform::Error::Kind::kNotSupported) {
      copy_ = false;  // cannot allocate ahead: write with WriteAt
    } else {
      throw errors::DiskIo(path_, e);
    }
  }
  if (uint8_t* base = copy_ ? mapping_.Cover(file_, end) : nullptr) {
    uint8_t* at = base + offset;
    for (std::span<const uint8_t> p : parts) {
      if (p.empty()) continue;
      std::memcpy(at, p.data(), p.size());
      at += p.size();
    }
    // Whatever follows (the statement's pages) is copied after these bytes.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return;
  }
  copy_ = false;
  Check(file_.WriteAt(offset, parts), path_);
}

void Journal::Put(uint64_t offset, std::span<const uint8_t> bytes) {
  const std::span<const uint8_t> parts[] = {bytes};
  Put(offset, parts);
}

void Journal::StartSyncPoint(uint32_t page_count) {
  if (!file_.is_open()) {
    Create();
    allocated_ = 0;
    copy_ = true;
  }
  if (!db_synced_) {
    db_.Sync();
    db_synced_ = true;
  }
  nonce_ = NewNonce();
  sync_page_count_ = page_count;
  imaged_.assign(page_count, false);
  record_offset_ = kHeaderBytes;
  sync_point_time_ = NowMillis();
  std::vector<uint8_t> header(kHeaderBytes, 0);
  le::Put32(&header[0], kHeaderMagic);
  le::Put32(&header[4], kVersion);
  le::Put32(&header[8], page_size_);
  le::Put32(&header[12], page_count);
  le::Put64(&header[16], nonce_);
  le::Put64(&header[24], db_.Identity());
  const std::string boot = SystemBootId();
  std::memcpy(&header[kBootIdOffset], boot.data(), boot.size());
  le::Put64(&header[kHeaderChecksumOffset], Checksum(header.data(), kHeaderChecksumOffset, 0));
  Put(0, header);
  header_synced_ = false;
  open_ = true;
}

void Journal::Create() {
  constexpr unsigned kNew =
      platform::kReadWrite | platform::kCreate | platform::kExclusive | platform::kNoFollow;
  // The open found no journal, or put it away, and this writer holds the
  // file's lock: whatever took the name since is judged as a journal found at
  // an open would be. What may not be trusted is refused; a journal with
  // nothing to put back goes. One with pages to put back (or a stale one)
  // cannot be played back under the pages this open has read: nothing is
  // written, and the next open plays it back. A name that is taken again and
  // again (someone making and removing files there) gives up after a few
  // rounds.
  constexpr int kRounds = 8;
  for (int round = 1;; ++round) {
    const platform::Error e = platform::File::Open(path_, kNew, &file_);
    if (e.kind() != platform::Error::Kind::kExists || round == kRounds) return Check(e, path_);
    const JournalVerdict verdict = Examine(db_path_, db_);
    if (!verdict.journal_present) continue;  // gone again
    if (verdict.outcome != JournalVerdict::Outcome::kNone) {
      throw errors::Unspecified("the journal '" + path_ +
                                "' appeared while the file was open for writing; nothing was "
                                "written. Open the file again to have the journal judged.");
    }
    if (const platform::Error removed = platform::RemoveFile(path_);
        removed && removed.kind() != platform::Error::Kind::kNotFound) {
      throw errors::DiskIo(path_, removed);
    }
  }
}

void Journal::BeforeWrite(uint32_t count_before, uint32_t count_after,
                          std::span<const PageChange> changes) {
  try {
    WriteRecord(count_before, count_after, changes);
  } catch (...) {
    // The statement's pages stay as they were: the sums of its record are
    // not theirs.
    Forget();
    throw;
  }
}

void Journal::WriteRecord(uint32_t count_before, uint32_t count_after,
                          std::span<const PageChange> changes) {
  if (!open_) StartSyncPoint(count_before);
  const size_t ps = page_size_;

  // Pages overwritten for the first time since the sync point: their bytes
  // at the sync point (the statement's old bytes) reach the disk before the
  // page is written.
  if (imaged_.size() < sync_page_count_) imaged_.resize(sync_page_count_);
  std::vector<std::span<const uint8_t>> parts;
  size_t first_time = 0;
  for (const PageChange& c : changes) {
    if (c.page < sync_page_count_ && !imaged_[c.page]) ++first_time;
  }
  if (first_time > 0 || !header_synced_) {
    scratch_.resize(kImageHead * first_time);
    size_t i = 0;
    for (const PageChange& c : changes) {
      if (c.page >= sync_page_count_ || imaged_[c.page]) continue;
      uint8_t* head = &scratch_[kImageHead * i++];
      le::Put32(head, kImageMagic);
      le::Put32(head + 4, c.page);
      le::Put64(head + 8, ImageChecksum(nonce_, c.page, c.before, ps));
      parts.emplace_back(head, kImageHead);
      parts.emplace_back(c.before, ps);
      imaged_[c.page] = true;
    }
    Put(record_offset_, parts);
    Check(file_.SyncData(), path_);
    header_synced_ = true;
    record_offset_ += first_time * (kImageHead + ps);
  }

  // The statement record, in one write.
  size_t length = kRecordHead + kRecordTrailer;
  for (const PageChange& c : changes) {
    length += kRecordEntry + kRangeBytes * c.ranges.size();
    for (const ByteRange& r : c.ranges) length += 2 * size_t{r.length};
  }
  scratch_.resize(length);
  uint8_t* out = scratch_.data();
  le::Put32(out, kRecordMagic);
  le::Put32(out + 4, static_cast<uint32_t>(changes.size()));
  le::Put32(out + 8, count_before);
  le::Put32(out + 12, count_after);
  le::Put64(out + 16, sequence_);
  le::Put64(out + 24, nonce_);
  le::Put32(out + 32, static_cast<uint32_t>(length));
  le::Put32(out + 36, 0);
  out += kRecordHead;
  for (const PageChange& c : changes) {
    le::Put32(out, c.page);
    le::Put32(out + 4, static_cast<uint32_t>(c.ranges.size()));
    le::Put64(out + 8, NewSum(c));
    out += kRecordEntry;
    for (const ByteRange& r : c.ranges) {
      le::Put16(out, r.offset);
      le::Put16(out + 2, r.length);
      out += kRangeBytes;
    }
    for (const uint8_t* image : {c.before, c.after}) {
      for (const ByteRange& r : c.ranges) {
        std::memcpy(out, image + r.offset, r.length);
        out += r.length;
      }
    }
  }
  le::Put64(out, Checksum(scratch_.data(), length - kRecordTrailer, nonce_));
  Put(record_offset_, scratch_);
  ++sequence_;
  db_synced_ = false;
}

uint64_t Journal::NewSum(const PageChange& c) {
  if (c.page >= sums_.size()) {
    sums_.resize(c.page + 1);
    summed_.resize(c.page + 1);
  }
  const uint64_t sum =
      summed_[c.page] ? UpdatedSum(sums_[c.page], c) : PageSum(c.after, page_size_);
  sums_[c.page] = sum;
  summed_[c.page] = true;
  return sum;
}

void Journal::Forget() {
  sums_.clear();
  summed_.clear();
}

void Journal::AfterWrite(uint32_t page_count) {
  if (!open_) return;
  if (NowMillis() - sync_point_time_ < kSyncPointMillis && record_offset_ < kMaxJournalBytes) {
    return;
  }
  // The file first, then the new header: from then on a crash returns to
  // this state.
  db_.Sync();
  db_synced_ = true;
  StartSyncPoint(page_count);
  Check(file_.SyncData(), path_);
  header_synced_ = true;
}

void Journal::Finish() {
  if (!file_.is_open()) return;
  db_.Sync();
  db_synced_ = true;
  mapping_.Unmap();
  file_.Close();
  open_ = false;
  if (const platform::Error e = platform::RemoveFile(path_);
      e && e.kind() != platform::Error::Kind::kNotFound) {
    throw errors::DiskIo(path_, e);
  }
}

JournalVerdict Journal::Examine(const std::string& db_path, File& db, const std::string& boot) {
  JournalVerdict verdict;
  const std::string path = PathFor(db_path);
  platform::File file;
  if (!OpenExisting(path, db, &file)) return verdict;
  verdict.journal_present = true;
  std::vector<uint8_t> bytes;
  uint64_t file_size = 0;
  if (!file.Size(&file_size) && file_size > 0) {
    bytes.resize(static_cast<size_t>(file_size));
    bool whole = false;
    Check(file.ReadAt(0, bytes, &whole), path);
    if (!whole) bytes.clear();
  }
  file.Close();

  Parsed j;
  // A journal without a whole header was cut short before any page of the
  // file was written.
  if (!Parse(bytes, &j)) return verdict;
  const uint64_t ps = j.page_size;
  const uint64_t size = db.Size();
  if (j.inode != db.Identity()) {
    return Stale("it was written for another file of that name");
  }

  if (boot.empty() || boot != j.boot_id) {
    // The system went down: the file's pages may have reached the disk in
    // any order since the sync point, so it returns to that point.
    if (size < j.sync_page_count * ps) {
      return Stale("the file has fewer pages than at the journal's sync point (" +
                   std::to_string(size / ps) + " < " + std::to_string(j.sync_page_count) + ")");
    }
    verdict.outcome = JournalVerdict::Outcome::kRestore;
    verdict.page_size = j.page_size;
    verdict.page_count = j.sync_page_count;
    for (const auto& [page, image] : j.images) verdict.pages[page].assign(image, image + ps);
    return verdict;
  }

  // The same system: everything written before the interrupted statement
  // is in the file; only that statement's pages may be half written.
  if (!j.has_record) return verdict;
  if (size < j.before * ps || size > j.after * ps) {
    return Stale("the file is " + std::to_string(size) +
                 " bytes long; the interrupted statement left it between " +
                 std::to_string(j.before * ps) + " and " + std::to_string(j.after * ps));
  }
  // Each page holds, in each range, the statement's old or new bytes (some
  // of each when the writer was killed while copying them), and around the
  // ranges the bytes the statement left there.
  bool all_written = size == j.after * ps;
  std::vector<uint8_t> page(ps);
  std::vector<uint8_t> restored(ps);
  for (const Parsed::Entry& e : j.entries) {
    if (e.page >= j.before || !db.Read(e.page * ps, ps, page.data())) {
      return Stale(PageText(e.page) + " lies beyond the end of the file");
    }
    restored = page;
    bool ours = true, written = true;
    size_t at = 0;
    for (uint32_t k = 0; k < e.count; ++k) {
      const size_t offset = le::Get16(e.ranges + kRangeBytes * k);
      const size_t length = le::Get16(e.ranges + kRangeBytes * k + 2);
      for (size_t i = 0; i < length; ++i) {
        const uint8_t b = page[offset + i], was = e.old_bytes[at + i], now = e.new_bytes[at + i];
        written = written && b == now;
        ours = ours && (b == was || b == now);
        page[offset + i] = now;
        restored[offset + i] = was;
      }
      at += length;
    }
    if (!ours || PageSum(page.data(), ps) != e.new_sum) {
      return Stale(PageText(e.page) +
                   " holds neither its bytes before the interrupted statement nor the ones it "
                   "was writing");
    }
    all_written = all_written && written;
    verdict.pages[e.page] = restored;
  }
  if (all_written) {
    verdict.pages.clear();
    return verdict;
  }
  verdict.outcome = JournalVerdict::Outcome::kRestore;
  verdict.page_size = j.page_size;
  verdict.page_count = j.before;
  return verdict;
}

JournalVerdict Journal::Recover(const std::string& db_path, File& db, std::string* notice,
                                const std::string& boot_id) {
  JournalVerdict verdict = Examine(db_path, db, boot_id);
  if (!verdict.journal_present) return verdict;
  const std::string path = PathFor(db_path);
  if (verdict.outcome == JournalVerdict::Outcome::kStale) {
    const std::string aside = MoveAside(path);
    if (notice) {
      *notice = "The journal '" + path + "' was not played back: " + verdict.reason +
                ". The file was kept as it is; the journal was moved to '" + aside + "'.";
    }
    return verdict;
  }
  if (verdict.outcome == JournalVerdict::Outcome::kRestore) {
    const uint64_t ps = verdict.page_size;
    for (const auto& [page, bytes] : verdict.pages) db.Write(page * ps, bytes.data(), bytes.size());
    db.Truncate(verdict.page_count * ps);
  }
  // The file is whole: on the disk before the journal goes.
  db.Sync();
  if (const platform::Error e = platform::RemoveFile(path);
      e && e.kind() != platform::Error::Kind::kNotFound) {
    throw errors::DiskIo(path, e);
  }
  return verdict;
}

}  // namespace jet
