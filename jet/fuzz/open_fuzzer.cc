// libFuzzer target: runs the integrity check over arbitrary bytes, then opens
// them as a database, reads every table and inserts a row into each (in
// memory). Anything but a JetError (a crash,
// a sanitizer report, a hang) is a fault of the engine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine.h"
#include "jet/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    jet::CheckBytes(std::vector<uint8_t>(data, data + size));
  } catch (const jet::JetError&) {
    // A file that asks for a password.
  }
  try {
    auto db = jet::Engine::OpenMemory(std::vector<uint8_t>(data, data + size), {});
    for (const std::string& table : db->TableNames()) {
      jet::ExecResult r = db->Execute("SELECT * FROM [" + table + "]");
      if (r.records && !r.records->columns.empty()) {
        try {
          db->Execute("INSERT INTO [" + table + "] ([" + r.records->columns.back().name +
                      "]) VALUES ('12')");
        } catch (const jet::JetError&) {
          // Refused inserts are fine; the next table is still tried.
        }
      }
    }
  } catch (const jet::JetError&) {
    // A refused file: the expected outcome for most inputs.
  }
  return 0;
}
