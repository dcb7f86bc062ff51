// server_process.cpp - A test server in a process of its own on a loopback port.
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace zt {

// 'Since()' - Seconds since start.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 'Pause()' - Sleep for the milliseconds.
void Pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// 'FreePort()' - A loopback port that nothing listens on right now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// 'Accepts()' - Whether something accepts connections on the loopback port.
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// 'StartServerProcess()' - Start the server in the background, its output appended to out_path.
pid_t StartServerProcess(const std::string& path, const std::vector<std::string>& argv,
                         const std::string& out_path,
                         const std::map<std::string, std::string>& env) {
  // Everything the child needs is made before fork: it only redirects, sets and execs.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The server goes when the test process goes, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(path.c_str(), pointers.data());
    _exit(127);
  }
  return pid;
}

// 'WaitServerProcess()' - Wait until the server answers; false when it exits or time runs out.
bool WaitServerProcess(pid_t* pid, int port, double timeout_seconds, int pause_ms,
                       const std::function<bool()>& ready) {
  const auto start = std::chrono::steady_clock::now();
  while (Since(start) < timeout_seconds) {
    int status = 0;
    if (waitpid(*pid, &status, WNOHANG) == *pid) {
      *pid = -1;
      return false;
    }
    if (Accepts(port) && (!ready || ready())) return true;
    Pause(pause_ms);
  }
  return false;
}

// 'StopServerProcess()' - Stop the server: SIGTERM, then SIGKILL after ten seconds.
void StopServerProcess(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(*pid, &status, WNOHANG) == 0) {
    if (Since(start) > 10) {
      kill(*pid, SIGKILL);
      waitpid(*pid, &status, 0);
      break;
    }
    Pause(50);
  }
  *pid = -1;
}

// 'IpptoolAttributes()' - The "name (type) = value" lines of ipptool -v as name -> value.
std::map<std::string, std::string> IpptoolAttributes(const std::string& text) {
  std::map<std::string, std::string> attributes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t name_start = line.find_first_not_of(' ');
    size_t type_start = line.find(" (");
    size_t equals = line.find(") = ");
    if (name_start == std::string::npos || type_start == std::string::npos ||
        equals == std::string::npos || type_start < name_start) {
      continue;
    }
    attributes[line.substr(name_start, type_start - name_start)] = line.substr(equals + 4);
  }
  return attributes;
}

}  // namespace zt
