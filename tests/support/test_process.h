// What the tests need from the process they run in, on Linux and on Windows
// (under Wine).
#pragma once

#include <stdlib.h>

#include <cstdint>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace test {

inline uint64_t ProcessId() {
#ifdef _WIN32
  return static_cast<uint64_t>(::_getpid());
#else
  return static_cast<uint64_t>(::getpid());
#endif
}

// Whether permissions stand in no one's way (root on POSIX systems).
inline bool RunningAsRoot() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// A command's exit code from what pclose() returned; -1 when it did not exit.
inline int ExitCode(int pclose_result) {
#ifdef _WIN32
  return pclose_result;
#else
  return WIFEXITED(pclose_result) ? WEXITSTATUS(pclose_result) : -1;
#endif
}

}  // namespace test
