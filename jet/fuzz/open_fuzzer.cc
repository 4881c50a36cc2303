// libFuzzer target: opens arbitrary bytes as a database and reads every
// table. Anything but a JetError (a crash, a sanitizer report, a hang) is a
// fault of the engine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    jet::OpenOptions options;
    options.read_only = true;
    auto db = jet::Engine::OpenMemory(std::vector<uint8_t>(data, data + size), options);
    for (const std::string& table : db->TableNames()) {
      db->Execute("SELECT * FROM [" + table + "]");
    }
  } catch (const jet::JetError&) {
    // A refused file: the expected outcome for most inputs.
  }
  return 0;
}
