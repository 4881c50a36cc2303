#include "statement_lane.h"

#include <algorithm>

namespace travoxa::detail {

ExecOutcome ExecuteStatementOf(StatementSink& sink, AddressDatabase database, const RecordRow& row,
                               std::string& sql) {
  FormatStatement(row, sql);
  return database == AddressDatabase::kGeo ? sink.ExecuteGeo(sql) : sink.ExecuteKey(sql);
}

ExecOutcome HandOver(StatementSink& sink, AddressDatabase database, const RecordRow& row,
                     std::string& sql) {
  if (sink.TakesRows()) return sink.InsertRow(database, row);
  return ExecuteStatementOf(sink, database, row, sql);
}

StatementLane::StatementLane(StatementSink& sink, AddressDatabase database)
    : sink_(sink), database_(database) {
  // The ring's slots are made as the rows come (its storage is reserved, so
  // a slot never moves): a conversion of a few rows touches no more memory
  // than it needs.
  rows_.reserve(kSlots);
  ordinals_.reserve(kSlots);
  thread_ = std::thread([this] { Work(); });
}

StatementLane::~StatementLane() { Stop(); }

void StatementLane::Push(std::int64_t ordinal, const RecordRow& row) {
  std::unique_lock lock(mutex_);
  // A full queue waits until half of it is done: fewer wake-ups than one per slot.
  if (count_ == kSlots && !failure_) {
    pusher_waiting_ = true;
    room_ready_.wait(lock, [this] { return count_ <= kSlots / 2 || failure_; });
    pusher_waiting_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  const std::size_t slot = (head_ + count_) % kSlots;
  if (slot == rows_.size()) {  // the ring is still filling for the first time
    rows_.emplace_back();
    ordinals_.emplace_back();
  }
  RecordRow& queued = rows_[slot];
  queued.shape = row.shape;
  for (std::size_t i = 0; i < row.size(); ++i) queued.values[i] = row.values[i];
  ordinals_[slot] = ordinal;
  ++count_;
  // An idle worker is woken for a batch of statements, not for each one.
  if (worker_waiting_ && count_ >= kWakeBatch) work_ready_.notify_one();
}

StatementLane::Result StatementLane::Finish() {
  Stop();
  if (failure_) std::rethrow_exception(failure_);
  return result_;
}

void StatementLane::Stop() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_ready_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void StatementLane::Work() {
  std::string sql;  // the row's statement, where the sink takes statements
  std::unique_lock lock(mutex_);
  for (;;) {
    if (count_ == 0) {
      if (closing_) return;
      worker_waiting_ = true;
      work_ready_.wait(lock, [this] { return count_ >= kWakeBatch || closing_; });
      worker_waiting_ = false;
      continue;
    }
    // The rows of a batch are read in their slots, unlocked: Push fills only
    // slots past the queued ones, and these stay queued until given back.
    const std::size_t first = head_;
    const std::size_t batch = std::min(count_, kWakeBatch);
    lock.unlock();
    try {
      for (std::size_t i = 0; i < batch; ++i) {
        const std::size_t slot = (first + i) % kSlots;
        const ExecOutcome outcome = HandOver(sink_, database_, rows_[slot], sql);
        if (!outcome.ok) {
          if (result_.refused++ == 0) {
            result_.first_ordinal = ordinals_[slot];
            result_.first_error = outcome.error;
          }
        }
      }
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      count_ = 0;  // nothing after a failure is executed
      if (pusher_waiting_) room_ready_.notify_one();
      return;
    }
    lock.lock();
    head_ = (first + batch) % kSlots;
    count_ -= batch;
    if (pusher_waiting_ && count_ <= kSlots / 2) room_ready_.notify_one();
  }
}

}  // namespace travoxa::detail

namespace travoxa {

ExecOutcome StatementSink::InsertRow(AddressDatabase database, const RecordRow& row) {
  std::string sql;
  return detail::ExecuteStatementOf(*this, database, row, sql);
}

}  // namespace travoxa
