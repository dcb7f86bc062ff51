// file_device.cpp - The device schemes of the application: a "file" device whose job files
// never overwrite one another, and PAPPL's network and USB devices.
//
// PAPPL 1.3's own file device names a job file in a directory after the job alone and opens it
// with O_TRUNC, so the second job called "badge" empties the first one's card. Ours creates
// the file exclusively and numbers it on a clash ("badge.prn", "badge-2.prn", ...). A path that
// is a file is appended to, job after job, as a printer's stream would be. PAPPL adds its own
// schemes only while no scheme is registered, so ours comes first and PAPPL's others are added
// after it (the two functions are in libpappl1's symbols file since 1.0.1).
#include "file_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

extern "C" {
void _papplDeviceAddNetworkSchemes(void);
void _papplDeviceAddUSBScheme(void);
}

namespace {

constexpr char kFileScheme[] = "file";

// The paths this process has seen as directories of a file device.
std::mutex g_directories_mutex;
std::set<std::string> g_directories;

// 'WasDirectory()' - Note a directory of a file device, or whether a missing path was one: a
// path written with a last "/" or seen as a directory before is one.
bool WasDirectory(const std::string& path, bool is_directory) {
  std::lock_guard<std::mutex> lock(g_directories_mutex);
  if (is_directory) g_directories.insert(path);
  return is_directory || (!path.empty() && path.back() == '/') || g_directories.count(path) != 0;
}
// Enough numbered names for every job a directory will see; beyond that the job fails.
constexpr int kMaxNumberedNames = 100000;

// 'JobFileBase()' - A job name as a file name: no path separators or control characters.
std::string JobFileBase(const char* name) {
  std::string base = name != nullptr && *name != '\0' ? name : "job";
  for (char& c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 0x7F || byte >= 0x80 || c == '/') c = '_';
  }
  if (base == "." || base == "..") base = "job";
  return base;
}

// 'CreateJobFile()' - Create a job file in the directory that no other job has, or -1.
int CreateJobFile(pappl_device_t* device, const std::string& directory, const char* name,
                  const std::string& extension) {
  const std::string base = directory + "/" + JobFileBase(name);
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const std::string path =
        base + (number > 1 ? "-" + std::to_string(number) : std::string()) + "." + extension;
    // Job files can hold magnetic track data: only their owner reads them.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      papplDeviceError(device, "Unable to create '%s': %s", path.c_str(), strerror(errno));
      return -1;
    }
  }
  papplDeviceError(device, "Unable to create a job file in '%s': every name is taken.",
                   directory.c_str());
  return -1;
}

// 'OpenFile()' - Open the file or directory of a "file" URI for one job.
bool OpenFile(pappl_device_t* device, const char* device_uri, const char* name) {
  char scheme[32], userpass[32], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof(scheme), userpass,
                      sizeof(userpass), host, sizeof(host), &port, resource,
                      sizeof(resource)) < HTTP_URI_STATUS_OK) {
    papplDeviceError(device, "Bad device URI '%s'.", device_uri);
    return false;
  }
  std::string path = resource;
  std::string extension = "prn";
  if (const size_t options = path.find('?'); options != std::string::npos) {
    const std::string query = path.substr(options + 1);
    path.resize(options);
    if (query.rfind("ext=", 0) == 0 && query.find('/') == std::string::npos && query.size() > 4)
      extension = query.substr(4);
  }

  int fd = -1;
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    WasDirectory(path, true);
    fd = CreateJobFile(device, path, name, extension);
  } else if (!exists && WasDirectory(path, false)) {
    papplDeviceError(device, "The directory '%s' of the printer is gone.", path.c_str());
  } else {
    // A file (made if its directory is there) or a character device.
    const int flags = S_ISCHR(info.st_mode) ? O_WRONLY : O_WRONLY | O_CREAT | O_APPEND;
    fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) papplDeviceError(device, "Unable to open '%s': %s", path.c_str(), strerror(errno));
  }
  if (fd < 0) return false;
  papplDeviceSetData(device, new int(fd));
  return true;
}

// 'CloseFile()' - Close a job file.
void CloseFile(pappl_device_t* device) {
  auto* fd = static_cast<int*>(papplDeviceGetData(device));
  if (fd == nullptr) return;
  close(*fd);
  delete fd;
  papplDeviceSetData(device, nullptr);
}

// 'WriteFile()' - Write all the bytes, or -1.
ssize_t WriteFile(pappl_device_t* device, const void* buffer, size_t bytes) {
  const int fd = *static_cast<int*>(papplDeviceGetData(device));
  const auto* data = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t written = write(fd, data + done, bytes - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      papplDeviceError(device, "Unable to write the job file: %s", strerror(errno));
      return -1;
    }
    done += static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(bytes);
}

}  // namespace

// 'RegisterDeviceSchemes()' - Our file device first, then PAPPL's network and USB devices.
void RegisterDeviceSchemes() {
  papplDeviceAddScheme(kFileScheme, PAPPL_DEVTYPE_FILE, nullptr, OpenFile, CloseFile, nullptr,
                       WriteFile, nullptr, nullptr);
  _papplDeviceAddNetworkSchemes();
  _papplDeviceAddUSBScheme();
}

// 'DeviceCanAnswer()' - Whether the printer's device has a back channel: a file has none.
bool DeviceCanAnswer(pappl_printer_t* printer) {
  const char* uri = papplPrinterGetDeviceURI(printer);
  return uri != nullptr && strncmp(uri, "file:", 5) != 0;
}
