// admin_policy.cpp - Who may do what: anyone prints and follows their own jobs, only the
// administrator changes the printers and the server.
#include "admin_policy.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "stream_watch.h"
#include "track_privacy.h"

namespace {

std::mutex g_mutex;
std::string g_admin_group;

// How long the domain socket guard waits for PAPPL to make the socket.
constexpr std::chrono::seconds kSocketWait(30);

// 'HexAddress()' - An address and port as the kernel's socket table writes them.
std::string HexAddress(const sockaddr_storage& address) {
  char text[64] = "";
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    snprintf(text, sizeof(text), "%08X:%04X", in.sin_addr.s_addr, ntohs(in.sin_port));
  } else if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    uint32_t words[4];
    memcpy(words, &in6.sin6_addr, sizeof(words));
    snprintf(text, sizeof(text), "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3],
             ntohs(in6.sin6_port));
  }
  return text;
}

// 'IsLoopback()' - Whether the address is on the loopback (IPv4, IPv6 or IPv4 in IPv6).
bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  if (address.ss_family != AF_INET6) return false;
  const in6_addr& in6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&in6) || (IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127);
}

// 'TableOwner()' - The owner of the socket whose local and remote ends are the ones given.
std::optional<uid_t> TableOwner(const char* table, const std::string& local,
                                const std::string& remote) {
  std::ifstream file(table);
  std::string line;
  std::getline(file, line);  // the heading
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string slot, here, there, state, queues, timer, retransmits;
    long uid = -1;
    if (!(fields >> slot >> here >> there >> state >> queues >> timer >> retransmits >> uid))
      continue;
    if (here == local && there == remote && uid >= 0) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

// 'IsAdministrator()' - Root, or a member of the admin group.
bool IsAdministrator(uid_t uid) {
  if (uid == 0) return true;
  std::string group;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    group = g_admin_group;
  }
  if (group.empty()) return false;
  std::vector<char> buffer(16384);
  struct group entry, *found = nullptr;
  if (getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  const gid_t admin = found->gr_gid;
  passwd user, *known = nullptr;
  if (getpwuid_r(uid, &user, buffer.data(), buffer.size(), &known) != 0 || !known) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) return false;
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == admin) return true;
  return false;
}

// 'UserName()' - The login name of a user id ("" when it has none).
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd user, *known = nullptr;
  if (getpwuid_r(uid, &user, buffer.data(), buffer.size(), &known) != 0 || !known) return "";
  return known->pw_name;
}

// 'SetRequestingUser()' - Make the request's requesting-user-name the client's real name, so
// that the job's owner and the jobs a client may see are the ones of the user it is.
void SetRequestingUser(ipp_t* request, const std::string& name) {
  if (request == nullptr || name.empty()) return;
  ipp_attribute_t* attr = ippFindAttribute(request, "requesting-user-name", IPP_TAG_ZERO);
  if (attr != nullptr) ippDeleteAttribute(request, attr);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               name.c_str());
}

// 'ClaimedUser()' - The requesting-user-name a client gives.
std::string ClaimedUser(ipp_t* request) {
  const char* name =
      ippGetString(ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME), 0, nullptr);
  return name != nullptr ? name : "";
}

// What a client that is not the administrator may ask for.
enum class Access { kAnyone, kOwnJob, kOwnJobs, kAdministrator };

// 'AccessOf()' - What an operation needs.
Access AccessOf(ipp_op_t op) {
  switch (static_cast<int>(op)) {
    case IPP_OP_PRINT_JOB:
    case IPP_OP_VALIDATE_JOB:
    case IPP_OP_CREATE_JOB:
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_GET_PRINTER_SUPPORTED_VALUES:
    case IPP_OP_CUPS_GET_DEFAULT:
    case IPP_OP_GET_SYSTEM_ATTRIBUTES:
    case IPP_OP_GET_PRINTERS:
    case IPP_OP_CUPS_GET_PRINTERS:
    case IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS:
    case IPP_OP_CREATE_JOB_SUBSCRIPTIONS:
    case IPP_OP_CREATE_SYSTEM_SUBSCRIPTIONS:
    case IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES:
    case IPP_OP_GET_SUBSCRIPTIONS:
    case IPP_OP_RENEW_SUBSCRIPTION:
    case IPP_OP_CANCEL_SUBSCRIPTION:
    case IPP_OP_GET_NOTIFICATIONS:
      return Access::kAnyone;
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_CANCEL_JOB:
    case IPP_OP_CLOSE_JOB:
    case IPP_OP_HOLD_JOB:
    case IPP_OP_RELEASE_JOB:
      return Access::kOwnJob;
    case IPP_OP_GET_JOBS:
      return Access::kOwnJobs;
    default:
      return Access::kAdministrator;
  }
}

}  // namespace

// 'SetAdminGroup()' - The group whose members administer the server besides root.
void SetAdminGroup(const std::string& group) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_admin_group = group;
}

// 'LoopbackPeer()' - The owner of the client's end of a loopback connection.
std::optional<uid_t> LoopbackPeer(int fd) {
  sockaddr_storage ours{}, theirs{};
  socklen_t ours_size = sizeof(ours), theirs_size = sizeof(theirs);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ours_size) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirs_size) != 0 ||
      !IsLoopback(theirs))
    return std::nullopt;
  // The client's socket has the client's address as its local end and ours as its remote one.
  return TableOwner(theirs.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6",
                    HexAddress(theirs), HexAddress(ours));
}

// 'AuthorizeClient()' - Let the request through, refuse it, or ask for an administrator.
http_status_t AuthorizeClient(pappl_client_t* client, const char*, gid_t, void*) {
  // The connection a raster job streamed on this thread arrives on.
  NoteClientThread(client);
  // Track texts leave a job's request before PAPPL makes the job (and before it refuses it).
  StowRequestTracks(client);

  const std::optional<uid_t> peer = LoopbackPeer(httpGetFd(papplClientGetHTTP(client)));
  if (peer && IsAdministrator(*peer)) return HTTP_STATUS_CONTINUE;
  ipp_t* request = papplClientGetRequest(client);
  // The web interface's pages and forms that ask are the administrator's.
  if (request == nullptr) return HTTP_STATUS_FORBIDDEN;

  // A user on this machine is who the kernel says; one from elsewhere is who it says.
  const std::string user = peer ? UserName(*peer) : ClaimedUser(request);
  if (peer) SetRequestingUser(request, user);
  switch (AccessOf(papplClientGetOperation(client))) {
    case Access::kAnyone:
      return HTTP_STATUS_CONTINUE;
    case Access::kOwnJob: {
      pappl_job_t* job = papplClientGetJob(client);
      const char* owner = job != nullptr ? papplJobGetUsername(job) : nullptr;
      if (job == nullptr || (owner != nullptr && !user.empty() && user == owner))
        return HTTP_STATUS_CONTINUE;
      return HTTP_STATUS_FORBIDDEN;
    }
    case Access::kOwnJobs: {
      // Get-Jobs lists the client's own jobs only.
      ipp_attribute_t* mine = ippFindAttribute(request, "my-jobs", IPP_TAG_ZERO);
      if (mine != nullptr) ippDeleteAttribute(request, mine);
      ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
      if (!peer) SetRequestingUser(request, user.empty() ? "anonymous" : user);
      return HTTP_STATUS_CONTINUE;
    }
    case Access::kAdministrator:
      break;
  }
  return HTTP_STATUS_FORBIDDEN;
}

// 'GuardDomainSocket()' - Let only root and the admin group use the server's domain socket.
void GuardDomainSocket(const std::string& program_name) {
  const std::string path = getuid() == 0 ? "/run/" + program_name + ".sock"
                                         : std::string(papplGetTempDir()) + "/" + program_name +
                                               std::to_string(getuid()) + ".sock";
  struct stat before {};
  const bool existed = stat(path.c_str(), &before) == 0;
  std::string group;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    group = g_admin_group;
  }
  // PAPPL removes an old socket and binds a new one right after the system is made.
  std::thread([path, existed, before, group] {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kSocketWait) {
      struct stat now {};
      if (stat(path.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) &&
          (!existed || now.st_ino != before.st_ino || now.st_ctime != before.st_ctime)) {
        mode_t mode = 0600;
        if (!group.empty()) {
          std::vector<char> buffer(16384);
          struct group entry, *found = nullptr;
          if (getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
              found && chown(path.c_str(), static_cast<uid_t>(-1), found->gr_gid) == 0)
            mode = 0660;
        }
        chmod(path.c_str(), mode);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }).detach();
}
