// server_process.h - A test server in a process of its own on a loopback port: a free port,
// starting it, waiting until it answers and stopping it, and what ipptool answers.
//
// The private cupsd of the end-to-end tests and the printer application's test build are run
// the same way: every wait is bounded, and the server goes when the test process dies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zt {

// Seconds since start.
double Since(std::chrono::steady_clock::time_point start);
// Sleeps for the milliseconds.
void Pause(int milliseconds);

// A loopback port that nothing listens on right now (0 when none can be had).
int FreePort();
// Whether something accepts connections on the loopback port.
bool Accepts(int port);

// Starts the program at path with argv (argv[0] first) in the background, with the env
// variables set and its standard output and error appended to out_path; the process gets
// SIGTERM when the test process dies. The pid, or -1 when fork fails.
pid_t StartServerProcess(const std::string& path, const std::vector<std::string>& argv,
                         const std::string& out_path,
                         const std::map<std::string, std::string>& env = {});
// Waits until the server accepts connections on port and ready (when given) holds, looking
// every pause_ms. False when the time runs out, or when the server exits first: then *pid
// becomes -1.
bool WaitServerProcess(pid_t* pid, int port, double timeout_seconds, int pause_ms,
                       const std::function<bool()>& ready = {});
// Stops the server: SIGTERM, then SIGKILL after ten seconds; *pid becomes -1.
void StopServerProcess(pid_t* pid);

// The attributes of ipptool -v's lines "    name (type) = value": name -> value text.
std::map<std::string, std::string> IpptoolAttributes(const std::string& text);

}  // namespace zt
