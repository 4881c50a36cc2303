#include "page_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "errors.h"
#include "usage_map.h"
#include "verify.h"

namespace jet {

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
                     std::unique_ptr<WriteLog> journal, WriteMode mode, bool sync_at_close)
    : file_(std::move(file)),
      journal_(std::move(journal)),
      layout_(layout),
      writable_(writable),
      mode_(mode),
      sync_at_close_(sync_at_close) {
  page_count_ = static_cast<uint32_t>(file_->Size() / layout_.page_size);
  committed_page_count_ = page_count_;
}

uint8_t* PageCache::LoadAnew(uint32_t page) {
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
  Hold(page, std::move(buf));
  Restamp(page);
  return raw;
}

void PageCache::Hold(uint32_t page, std::unique_ptr<uint8_t[]> buf) {
  if (page >= pages_.size()) pages_.resize(std::max<size_t>(page + 1, 2 * pages_.size()));
  if (pages_[page]) {
    spare_.push_back(std::move(pages_[page]));
  } else {
    ++held_;
  }
  pages_[page] = std::move(buf);
}

void PageCache::Drop(uint32_t page) {
  if (page >= pages_.size() || !pages_[page]) return;
  spare_.push_back(std::move(pages_[page]));
  --held_;
}

void PageCache::RestampAnew(uint32_t page) {
  // Stamps are unique in the process; each cache takes them from the one
  // clock a block at a time, as caches of other threads' databases would
  // otherwise contend for it at every page written.
  static std::atomic<uint64_t> clock{1};
  constexpr uint64_t kBlock = 4096;
  if (next_stamp_ == stamps_end_) {
    next_stamp_ = clock.fetch_add(kBlock, std::memory_order_relaxed);
    stamps_end_ = next_stamp_ + kBlock;
  }
  if (page >= stamps_.size()) stamps_.resize(std::max<size_t>(page + 1, 2 * stamps_.size()), 0);
  stamps_[page] = next_stamp_++;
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
  if (page < committed_page_count_ && !(page < undo_marks_.size() && undo_marks_[page])) {
    if (page >= undo_marks_.size()) {
      undo_marks_.resize(std::max<size_t>(page + 1, committed_page_count_));
    }
    undo_marks_[page] = true;
    std::unique_ptr<uint8_t[]> copy = NewBuffer();
    std::memcpy(copy.get(), raw, layout_.page_size);
    undo_.emplace_back(page, std::move(copy));
  }
  Restamp(page);
  return {raw, layout_.page_size};
}

std::span<uint8_t> PageCache::WriteBytes(uint32_t page, size_t offset, size_t length) {
  // Write-through hands the file each statement's pages with their bytes
  // before it (the journal's record): it keeps whole pages.
  if (mode_ != WriteMode::kWriteBack) return WritePage(page).subspan(offset, length);
  if (!writable_) throw errors::ReadOnly();
  if (!change_checked_) BeforeFirstChange();
  if (offset > layout_.page_size || length > layout_.page_size - offset) {
    throw errors::Unspecified("bytes " + std::to_string(offset) + "+" + std::to_string(length) +
                              " lie outside page " + std::to_string(page));
  }
  uint8_t* raw = Load(page);
  if (page < committed_page_count_ && !(page < undo_marks_.size() && undo_marks_[page])) {
    const size_t at = range_bytes_.size();
    range_undo_.push_back({page, static_cast<uint16_t>(offset), static_cast<uint16_t>(length), at});
    range_bytes_.insert(range_bytes_.end(), raw + offset, raw + offset + length);
  }
  Restamp(page);
  return {raw + offset, length};
}

uint32_t PageCache::AllocatePage(uint32_t usage_map) {
  if (!writable_) throw errors::ReadOnly();
  if (!change_checked_) BeforeFirstChange();
  if (page_count_ >= 0xFFFFFF) throw JetError("The database has reached its maximum size.", kEFail);
  uint32_t page = page_count_++;
  std::unique_ptr<uint8_t[]> buf = NewBuffer();
  std::memset(buf.get(), 0, layout_.page_size);
  Hold(page, std::move(buf));
  Restamp(page);
  SetGlobalPageUsed(*this, page);
  if (usage_map != 0) UsageMapSet(*this, usage_map, page, true);
  return page;
}

void PageCache::Commit() {
  if (broken_) throw errors::DiskIo("database", "an earlier write failed");
  if (mode_ == WriteMode::kWriteBack) {
    // Nobody else reads the file before Flush(): the pages wait in memory.
    for (const auto& change : undo_) MarkUnwritten(change.first);
    uint32_t last = UINT32_MAX;  // ranges come in runs per page (no page has that number)
    for (const RangeUndo& range : range_undo_) {
      if (range.page != last) MarkUnwritten(range.page);
      last = range.page;
    }
    for (uint32_t page = committed_page_count_; page < page_count_; ++page) MarkUnwritten(page);
    ForgetUndo();
    committed_page_count_ = page_count_;
    TrimCache();
    return;
  }
  // The statement's changes: per changed page the byte ranges that differ
  // (a page asked for writing but left as it was is no change).
  const uint32_t ps = layout_.page_size;
  std::sort(undo_.begin(), undo_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  changes_.clear();
  ranges_.clear();
  // Room for every range at once: the spans into ranges_ stay valid.
  ranges_.reserve(undo_.size() * (ps / 8));
  for (const auto& [page, copy] : undo_) {
    const size_t first = ranges_.size();
    const uint8_t* now = Held(page);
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
      run.emplace_back(Held(page), ps);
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
  for (auto& [page, copy] : undo_) {
    undo_marks_[page] = false;
    spare_.push_back(std::move(copy));
  }
  undo_.clear();
  range_undo_.clear();
  range_bytes_.clear();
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
      const uint8_t* image = Held(pages[i]);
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
  if (held_ * layout_.page_size <= cap) return;
  Flush();
  // The buffers serve the pages read and made next (memory the process
  // already uses costs no page faults).
  for (auto& buf : pages_) {
    if (buf) spare_.push_back(std::move(buf));
  }
  held_ = 0;
}

void PageCache::Rollback() {
  for (auto& [page, copy] : undo_) {
    Hold(page, std::move(copy));
    undo_marks_[page] = false;
    Restamp(page);
  }
  undo_.clear();
  // The ranges were recorded before any whole copy of their page was taken:
  // undone latest first, over the pages as they were then.
  for (auto it = range_undo_.rbegin(); it != range_undo_.rend(); ++it) {
    std::memcpy(Held(it->page) + it->offset, range_bytes_.data() + it->at, it->length);
    Restamp(it->page);
  }
  range_undo_.clear();
  range_bytes_.clear();
  for (uint32_t page = committed_page_count_; page < page_count_; ++page) {
    Drop(page);
    Restamp(page);
  }
  page_count_ = committed_page_count_;
}

void PageCache::Finish() {
  if (journal_) {
    journal_->Finish();
  } else if (writable_ && sync_at_close_) {
    file_->Sync();
  }
}

}  // namespace jet
