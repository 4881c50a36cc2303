// travoxa-measure REPEAT COMMAND [ARGUMENT...]: runs the command REPEAT times
// (its output to /dev/null) and prints "wall_s cpu_s peak_kb", each the
// smallest of the runs: wall time from a monotonic clock around the child,
// CPU time (user + system) and peak memory from the child's resource usage
// (wait4), to the microsecond. /usr/bin/time counts in steps of 10 ms.
//
// A program of its own rather than a script: a child started by a large
// process (Python) reports that process's memory as its own peak, since the
// kernel counts the memory the child had before its exec.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPEAT COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const int repeat = std::max(1, std::atoi(argv[1]));
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  double wall = 0;
  double cpu = 0;
  long peak = 0;
  for (int i = 0; i < repeat; ++i) {
    pid_t pid = 0;
    const double start = Now();
    if (const int e = posix_spawnp(&pid, argv[2], &quiet, nullptr, argv + 2, environ); e != 0) {
      std::fprintf(stderr, "%s: cannot start %s\n", argv[0], argv[2]);
      return 2;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
      std::perror("wait4");
      return 2;
    }
    const double w = Now() - start;
    const double c = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    wall = i == 0 ? w : std::min(wall, w);
    cpu = i == 0 ? c : std::min(cpu, c);
    peak = i == 0 ? usage.ru_maxrss : std::min(peak, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::printf("%.6f %.6f %ld\n", wall, cpu, peak);
  return 0;
}
