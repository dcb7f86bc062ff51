// runstat.c - Runs a command, or a pipeline of commands as cupsd chains filters, once and prints
// what the kernel accounted for it: wall time, user and system time, minor page faults and the
// peak resident memory of the largest process. vs_rip.sh builds it with the system's C compiler.
//
//   runstat [-i IN] [-o OUT] [-e ERR] -- CMD ARG ... [ '|' CMD ARG ... ]
//
// Prints one line: wall_ns user_us sys_us minor_faults max_rss_kb status, where status is 0
// when every command exited 0 and 1 otherwise. The timing starts just before the first fork and
// ends when the last command has been reaped, so this program's own start is not counted.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxStages = 8 };

// 'OpenOrDie()' - Open a file for a redirection or end the program with a message.
static int OpenOrDie(const char* path, int flags) {
  int fd = open(path, flags, 0644);
  if (fd < 0) {
    perror(path);
    exit(2);
  }
  return fd;
}

// 'NowNs()' - Monotonic clock in nanoseconds.
static long long NowNs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// 'main()' - Split the pipeline, run it, reap every stage and print the accounting.
int main(int argc, char* argv[]) {
  const char* in_path = "/dev/null";
  const char* out_path = "/dev/null";
  const char* err_path = "/dev/null";
  int opt;
  while ((opt = getopt(argc, argv, "+i:o:e:")) != -1) {
    switch (opt) {
      case 'i':
        in_path = optarg;
        break;
      case 'o':
        out_path = optarg;
        break;
      case 'e':
        err_path = optarg;
        break;
      default:
        return 2;
    }
  }
  if (optind < argc && strcmp(argv[optind], "--") == 0) optind++;
  if (optind >= argc) {
    fprintf(stderr, "usage: runstat [-i IN] [-o OUT] [-e ERR] -- CMD ARG ... [ '|' CMD ...]\n");
    return 2;
  }

  // The stages are the argument runs between the '|' words.
  char** stages[kMaxStages];
  int count = 0;
  stages[count++] = &argv[optind];
  for (int i = optind; i < argc; i++) {
    if (strcmp(argv[i], "|") != 0) continue;
    if (count == kMaxStages || i + 1 >= argc) {
      fprintf(stderr, "runstat: bad pipeline\n");
      return 2;
    }
    argv[i] = NULL;
    stages[count++] = &argv[i + 1];
  }

  int in_fd = OpenOrDie(in_path, O_RDONLY);
  int out_fd = OpenOrDie(out_path, O_WRONLY | O_CREAT | O_TRUNC);
  int err_fd = OpenOrDie(err_path, O_WRONLY | O_CREAT | O_TRUNC);

  long long start = NowNs();
  pid_t pids[kMaxStages];
  int read_fd = in_fd;
  for (int s = 0; s < count; s++) {
    int pipe_fds[2] = {-1, -1};
    if (s + 1 < count && pipe(pipe_fds) != 0) {
      perror("pipe");
      return 2;
    }
    pids[s] = fork();
    if (pids[s] < 0) {
      perror("fork");
      return 2;
    }
    if (pids[s] == 0) {
      dup2(read_fd, 0);
      dup2(s + 1 < count ? pipe_fds[1] : out_fd, 1);
      dup2(err_fd, 2);
      // Descriptor 3 is the back channel of a filter; it reads nothing here, as under cupsfilter.
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != 3) dup2(null_fd, 3);
      closefrom(4);
      execvp(stages[s][0], stages[s]);
      perror(stages[s][0]);
      _exit(127);
    }
    if (read_fd != in_fd) close(read_fd);
    if (s + 1 < count) {
      close(pipe_fds[1]);
      read_fd = pipe_fds[0];
    }
  }

  // Each stage's usage includes the processes it waited for itself (gstoraster's Ghostscript).
  double user_us = 0, sys_us = 0;
  long minflt = 0, max_rss = 0;
  int failed = 0;
  for (int s = 0; s < count; s++) {
    int status = 0;
    struct rusage usage;
    if (wait4(pids[s], &status, 0, &usage) < 0) {
      perror("wait4");
      return 2;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    user_us += usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec;
    sys_us += usage.ru_stime.tv_sec * 1e6 + usage.ru_stime.tv_usec;
    minflt += usage.ru_minflt;
    if (usage.ru_maxrss > max_rss) max_rss = usage.ru_maxrss;
  }
  long long wall = NowNs() - start;
  printf("%lld %.0f %.0f %ld %ld %d\n", wall, user_us, sys_us, minflt, max_rss, failed);
  return 0;
}
