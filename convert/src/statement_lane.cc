#include "statement_lane.h"

#include <utility>

namespace travoxa::detail {

StatementLane::StatementLane(StatementSink& sink, Execute execute)
    : sink_(sink), execute_(execute), sql_(kSlots), ordinals_(kSlots) {
  thread_ = std::thread([this] { Work(); });
}

StatementLane::~StatementLane() { Stop(); }

void StatementLane::Push(std::int64_t ordinal, const std::string& sql) {
  std::unique_lock lock(mutex_);
  // A full queue waits until half of it is done: fewer wake-ups than one per slot.
  if (count_ == kSlots && !failure_) {
    pusher_waiting_ = true;
    room_ready_.wait(lock, [this] { return count_ <= kSlots / 2 || failure_; });
    pusher_waiting_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  const std::size_t slot = (head_ + count_) % kSlots;
  sql_[slot].assign(sql);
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
  std::string sql;  // swapped with the slot: both texts keep their capacity
  std::unique_lock lock(mutex_);
  for (;;) {
    if (count_ == 0) {
      if (closing_) return;
      worker_waiting_ = true;
      work_ready_.wait(lock, [this] { return count_ >= kWakeBatch || closing_; });
      worker_waiting_ = false;
      continue;
    }
    sql.swap(sql_[head_]);
    const std::int64_t ordinal = ordinals_[head_];
    lock.unlock();
    try {
      const ExecOutcome outcome = (sink_.*execute_)(sql);
      if (!outcome.ok) {
        if (result_.refused++ == 0) {
          result_.first_ordinal = ordinal;
          result_.first_error = outcome.error;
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
    head_ = (head_ + 1) % kSlots;
    --count_;
    if (pusher_waiting_ && count_ <= kSlots / 2) room_ready_.notify_one();
  }
}

}  // namespace travoxa::detail
