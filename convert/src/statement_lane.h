// One database's rows executed in order on a thread of their own, so
// that making the statements (the conversion) and executing them (the
// databases) share the machine's cores. The conversion hands statements over
// and goes on; what the database made of them is collected and read when the
// lane is finished.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/driver.h"

namespace travoxa::detail {

// The row's statement (formatted into `sql`, whose storage is reused) into
// the sink's ExecuteGeo or ExecuteKey.
ExecOutcome ExecuteStatementOf(StatementSink& sink, AddressDatabase database, const RecordRow& row,
                               std::string& sql);

// Hands one row to the sink: as its values where the sink takes rows, else
// as its statement (formatted into `sql`, whose storage is reused).
ExecOutcome HandOver(StatementSink& sink, AddressDatabase database, const RecordRow& row,
                     std::string& sql);

class StatementLane {
 public:
  // What the lane's statements gave: how many were refused, and the first
  // refusal by ordinal (-1: none).
  struct Result {
    std::int64_t refused = 0;
    std::int64_t first_ordinal = -1;
    std::string first_error;
  };

  // Hands every row pushed to the sink's `database` (HandOver), in order.
  StatementLane(StatementSink& sink, AddressDatabase database);
  // Waits for the statements already pushed; never throws.
  ~StatementLane();
  StatementLane(const StatementLane&) = delete;
  StatementLane& operator=(const StatementLane&) = delete;

  // Queues a row (a copy of its values); `ordinal` orders its refusal among
  // all rows of the conversion. Waits while the queue is full. Rethrows what
  // the sink threw for an earlier row (nothing more is executed then).
  void Push(std::int64_t ordinal, const RecordRow& row);

  // Waits until every statement pushed was executed and ends the thread.
  // Rethrows what the sink threw.
  Result Finish();

 private:
  void Work();
  void Stop();

  static constexpr std::size_t kSlots = 512;
  static constexpr std::size_t kWakeBatch = 64;

  StatementSink& sink_;
  AddressDatabase database_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // statements queued, or the lane is closing
  std::condition_variable room_ready_;  // the queue has room again
  // Ring of kSlots rows, filled in place by Push and read in place by the
  // worker; their texts keep their capacity from row to row.
  std::vector<RecordRow> rows_;
  std::vector<std::int64_t> ordinals_;
  std::size_t head_ = 0;  // next slot to execute
  std::size_t count_ = 0;
  bool closing_ = false;
  bool worker_waiting_ = false;
  bool pusher_waiting_ = false;
  std::exception_ptr failure_;
  Result result_;  // written by the worker only, read after join
  std::thread thread_;
};

}  // namespace travoxa::detail
