// Helpers shared by the tests of new databases: temporary folders, running the
// independent readers (mdbtools, mdb-reader) and reading fixture files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jet_test {

inline std::string FixturePath(const std::string& name) {
  return std::string(TRAVOXA_FIXTURES_DIR) + "/mdb/" + name;
}
inline bool HaveFixtures() { return std::filesystem::exists(FixturePath("README.md")); }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "jetnew-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct Output {
  int status = -1;
  std::string text;
};

// Runs a shell command and returns its exit status and standard output.
inline Output RunCommand(const std::string& command) {
  Output out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

inline bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + name).status == 0;
}

inline std::string DumpScript() {
  return std::string(TRAVOXA_SOURCE_DIR) + "/tools/mdbreader/dump.mjs";
}
inline bool HaveMdbReader() {
  return HaveProgram("node") &&
         std::filesystem::exists(std::string(TRAVOXA_SOURCE_DIR) + "/node_modules/mdb-reader");
}
// mdb-reader's JSON dump of a file (see tools/mdbreader/dump.mjs).
inline Output MdbReaderDump(const std::string& file, const std::string& args = "") {
  return RunCommand("node '" + DumpScript() + "' '" + file + "' " + args);
}

}  // namespace jet_test
