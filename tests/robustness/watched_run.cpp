// watched_run.cpp - A filter run with a watcher and the child's resource use (wait4).
#include "watched_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

// Forks a filter with its standard streams on pipes, then feeds and drains those pipes in one poll
// loop until both outputs end or the time limit kills the child. The environment and argument
// arrays are ready before the fork, so the child only rearranges descriptors and calls execve.
// Each pass of the loop ends with the watcher, which sees the output gathered so far and may
// signal the child. The child is reaped after the loop, which yields its exit status or signal and
// its peak memory.
extern char** environ;

namespace zt {

namespace {

// A name in spec.env replaces the inherited entry; one mapped to nullopt is dropped and not added
// again, so it ends up unset.
std::vector<std::string> Environment(const RunSpec& spec) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!spec.env.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : spec.env) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them unchanged.
// execve needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

WatchedRun RunWatched(const RunSpec& spec, const Watcher& watcher, bool discard_output,
                      double hold_input_seconds) {
  WatchedRun run;
  int in_pipe[2], out_pipe[2], err_pipe[2], back_pipe[2] = {-1, -1};
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe) || (spec.backchannel && pipe(back_pipe))) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  std::vector<std::string> env = Environment(spec);
  std::vector<std::string> args = {spec.argv0.empty() ? spec.program : spec.argv0};
  args.insert(args.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> envp = Pointers(env), argv = Pointers(args);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    if (discard_output) {
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    // Comes after the other dup2 calls, since descriptor 3 may itself be one of the pipe ends they
    // copy from.
    if (spec.backchannel) {
      dup2(back_pipe[0], 3);
    } else {
      close(3);
    }
    // Also drops the child's copy of the input pipe's write end; with it open, the filter would
    // never see the end of its input.
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    execve(spec.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Output write ends left open here would keep read() from ever returning 0.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spec.backchannel) close(back_pipe[0]);

  // Writing to a filter that has exited then fails with EPIPE instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  int in_fd = in_pipe[1];
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  size_t in_written = 0;
  if (spec.stdin_data.empty() && hold_input_seconds <= 0) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  std::vector<char> buffer(1 << 16);
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  while (out_open || err_open) {
    if (elapsed() > spec.timeout_seconds) {
      kill(pid, SIGKILL);
      run.result.timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    bool input_left = in_fd >= 0 && in_written < spec.stdin_data.size();
    if (input_left) fds[n++] = {in_fd, POLLOUT, 0};
    poll(fds, n, 10);
    // Reached once all data was written on an earlier pass and only the hold time was left.
    if (in_fd >= 0 && !input_left && elapsed() >= hold_input_seconds) {
      close(in_fd);
      in_fd = -1;
    }
    if (input_left) {
      ssize_t w =
          write(in_fd, spec.stdin_data.data() + in_written, spec.stdin_data.size() - in_written);
      if (w > 0) in_written += static_cast<size_t>(w);
      // EAGAIN only means the pipe is full; the rest goes out on a later pass.
      if ((w < 0 && errno != EAGAIN) ||
          (in_written == spec.stdin_data.size() && elapsed() >= hold_input_seconds)) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (out_open) {
      ssize_t r = read(out_pipe[0], buffer.data(), buffer.size());
      if (r > 0) {
        run.result.out.append(buffer.data(), static_cast<size_t>(r));
      } else if (r == 0 || errno != EAGAIN) {
        out_open = false;
      }
    }
    if (err_open) {
      ssize_t r = read(err_pipe[0], buffer.data(), buffer.size());
      if (r > 0) {
        run.result.err.append(buffer.data(), static_cast<size_t>(r));
      } else if (r == 0 || errno != EAGAIN) {
        err_open = false;
      }
    }
    if (watcher) watcher(pid, run.result.out, elapsed());
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  // Closed only after the child has ended, so the filter never reads an end of file on descriptor
  // 3.
  if (spec.backchannel) close(back_pipe[1]);
  run.result.seconds = elapsed();
  run.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) run.result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.result.term_signal = WTERMSIG(status);
  return run;
}

}  // namespace zt
