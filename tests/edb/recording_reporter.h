// Records what a connection would show in a message box, instead of showing it.
#pragma once

#include <string>
#include <vector>

#include "edb/edb_connect.h"

namespace edb {

class RecordingReporter : public MessageReporter {
 public:
  struct Box {
    std::string caption, text;
    bool operator==(const Box&) const = default;
  };
  RecordingReporter() : previous_(SetMessageReporter(this)) {}
  ~RecordingReporter() override { SetMessageReporter(previous_); }
  void Show(const std::string& caption, const std::string& text) override {
    shown.push_back({caption, text});
  }
  std::vector<Box> shown;

 private:
  MessageReporter* previous_;
};

}  // namespace edb
