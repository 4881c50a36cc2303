// The rest of what travoxa needs from the operating system: time, the
// process, its program file, its arguments and its terminal. POSIX and Win32
// implementations beside those of file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The local calendar time of t.
std::tm LocalTime(std::time_t t);

void SleepMillis(int milliseconds);

// An id of the running system's boot: another one means the system went
// down since it was taken. Empty when it cannot be told.
std::string BootId();

uint64_t ProcessId();

// 64 random bits from the system's source of randomness (for names that must
// not be guessed or collide).
uint64_t RandomNumber();

// The running program's file, or an empty path when it cannot be told.
std::filesystem::path ProgramFile();

// The program's arguments as UTF-8 (Windows passes them as UTF-16).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the standard streams carry bytes as they are written (no line-end
// translation) and the console show UTF-8.
void PrepareStandardStreams();

bool IsTerminal(std::FILE* stream);

// Asks for huge pages for a large buffer before its first touch; only
// advice, without effect where the system has none.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace platform
