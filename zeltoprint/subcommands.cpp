// subcommands.cpp - The sub-commands the application runs itself instead of PAPPL 1.3's.
//
// PAPPL 1.3.1's "jobs" lists no job's reason, so an aborted card says only "aborted"; its
// "delete" finds the printer by the printer-id a new printer reports, which is 0 until the
// server restarts; its "devices" asserts in avahi's client library when avahi-daemon is not
// running. These take the same options (-d PRINTER, -u PRINTER-URI, -o NAME=VALUE) and reach
// the server the way PAPPL's own sub-commands do (libpappl1 exports the two calls since 1.0.1).
#include "subcommands.h"

#include <pappl/pappl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capabilities.h"
#include "job_options.h"

extern "C" {
http_t* _papplMainloopConnect(const char* base_name, bool auto_start);
http_t* _papplMainloopConnectURI(const char* base_name, const char* printer_uri, char* resource,
                                 size_t resourcesize);
char* _papplMainloopGetServerPath(const char* base_name, uid_t uid, char* buffer, size_t bufsize);
void _papplMainloopAddOptions(ipp_t* request, int num_options, cups_option_t* options,
                              ipp_t* supported);
}

namespace {

constexpr char kAvahiSocket[] = "/run/avahi-daemon/socket";

// The parsed command line of one of our sub-commands.
struct CommandLine {
  std::string base_name;
  std::string command;
  std::string printer_name;  // -d
  std::string printer_uri;   // -u
  bool verbose = false;      // -o verbose
  std::string settings;      // modify's -o NAME=VALUE ..., space-separated
};

// 'ParseCommandLine()' - The sub-command and its options; false when it is not ours or has an
// option ours do not take.
bool ParseCommandLine(int argc, char* argv[], CommandLine* line) {
  const char* slash = strrchr(argv[0], '/');
  line->base_name = slash != nullptr ? slash + 1 : argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-d" || arg == "-u" || arg == "-o") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "-d") line->printer_name = value;
      if (arg == "-u") line->printer_uri = value;
      if (arg == "-o" && (value == "verbose" || value == "verbose=true")) {
        line->verbose = true;
      } else if (arg == "-o") {
        line->settings += (line->settings.empty() ? "" : " ") + value;
      }
    } else if (line->command.empty() &&
               (arg == "jobs" || arg == "delete" || arg == "devices" || arg == "modify")) {
      line->command = arg;
    } else {
      return false;
    }
  }
  // Only modify takes settings; PAPPL's own modify serves a printer named with -d.
  if (line->command != "modify" && !line->settings.empty()) return false;
  if (line->command == "modify" && line->printer_uri.empty()) return false;
  return !line->command.empty();
}

// 'Connect()' - The connection to the server and the printer's resource, or nullptr.
http_t* Connect(const CommandLine& line, std::string* resource) {
  char path[1024] = "/ipp/system";
  http_t* http = line.printer_uri.empty()
                     ? _papplMainloopConnect(line.base_name.c_str(), true)
                     : _papplMainloopConnectURI(line.base_name.c_str(), line.printer_uri.c_str(),
                                                path, sizeof(path));
  if (!line.printer_name.empty()) {
    char escaped[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, escaped, sizeof(escaped), "ipp", nullptr, "localhost", 0,
                     "/ipp/print/%s", line.printer_name.c_str());
    char scheme[32], userpass[256], host[256];
    int port = 0;
    httpSeparateURI(HTTP_URI_CODING_NONE, escaped, scheme, sizeof(scheme), userpass,
                    sizeof(userpass), host, sizeof(host), &port, path, sizeof(path));
    *resource = path;
  } else if (!line.printer_uri.empty()) {
    *resource = path;
  } else {
    *resource = "/ipp/print";
  }
  return http;
}

// 'NewRequest()' - A request to the resource, as the local user.
ipp_t* NewRequest(ipp_op_t operation, const std::string& resource) {
  ipp_t* request = ippNewRequest(operation);
  char uri[1024];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                  resource.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI,
               resource == "/ipp/system" ? "system-uri" : "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// 'ShowJobs()' - Every job of the printer: id, state, owner, name and, when there is one, the
// job's message (why it was aborted, or what it waits for).
int ShowJobs(const CommandLine& line) {
  std::string resource;
  http_t* http = Connect(line, &resource);
  if (http == nullptr) return 1;
  ipp_t* request = NewRequest(IPP_OP_GET_JOBS, resource);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  const char* const attributes[] = {"job-id", "job-name", "job-originating-user-name", "job-state",
                                    "job-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr,
                attributes);
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());
  int status = 0;
  if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    fprintf(stderr, "%s: Unable to get jobs: %s\n", line.base_name.c_str(), cupsLastErrorString());
    status = 1;
  }
  for (ipp_attribute_t* attr = ippFirstAttribute(response); attr != nullptr;) {
    // One job's group of attributes.
    while (attr != nullptr && ippGetGroupTag(attr) != IPP_TAG_JOB)
      attr = ippNextAttribute(response);
    if (attr == nullptr) break;
    int id = 0, state = 0;
    std::string name, user, message;
    for (; attr != nullptr && ippGetGroupTag(attr) == IPP_TAG_JOB;
         attr = ippNextAttribute(response)) {
      const char* attr_name = ippGetName(attr);
      if (attr_name == nullptr) continue;
      const char* text = ippGetString(attr, 0, nullptr);
      if (strcmp(attr_name, "job-id") == 0) id = ippGetInteger(attr, 0);
      if (strcmp(attr_name, "job-state") == 0) state = ippGetInteger(attr, 0);
      if (strcmp(attr_name, "job-name") == 0 && text != nullptr) name = text;
      if (strcmp(attr_name, "job-originating-user-name") == 0 && text != nullptr) user = text;
      if (strcmp(attr_name, "job-state-message") == 0 && text != nullptr) message = text;
    }
    if (id == 0) continue;
    printf("%d %-12s %-16s %s", id, ippEnumString("job-state", state), user.c_str(), name.c_str());
    if (!message.empty()) printf(" - %s", message.c_str());
    putchar('\n');
  }
  ippDelete(response);
  httpClose(http);
  return status;
}

// 'DeletePrinter()' - Delete the printer named by -d or by -u's printer URI.
int DeletePrinter(const CommandLine& line) {
  std::string name = line.printer_name;
  if (const size_t at = line.printer_uri.find("/ipp/print/");
      name.empty() && at != std::string::npos)
    name = line.printer_uri.substr(at + 11);
  if (name.empty()) {
    fprintf(stderr, "%s: Missing '-d PRINTER'.\n", line.base_name.c_str());
    return 1;
  }
  CommandLine named = line;
  named.printer_name = name;
  std::string resource;
  http_t* http = Connect(named, &resource);
  if (http == nullptr) return 1;
  ippDelete(cupsDoRequest(http, NewRequest(IPP_OP_DELETE_PRINTER, resource), resource.c_str()));
  httpClose(http);
  if (cupsLastError() != IPP_STATUS_OK) {
    fprintf(stderr, "%s: Unable to delete printer: %s\n", line.base_name.c_str(),
            cupsLastErrorString());
    return 1;
  }
  return 0;
}

// 'ModifyPrinter()' - Set the printer's defaults and settings given with -o, on the server of
// -u. PAPPL 1.3.1's modify puts the printer-uri of -u among the printer's attributes, where the
// server refuses it; the attributes themselves are made as PAPPL makes them.
int ModifyPrinter(const CommandLine& line) {
  std::string resource;
  http_t* http = Connect(line, &resource);
  if (http == nullptr) return 1;
  ipp_t* supported =
      cupsDoRequest(http, NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, resource), resource.c_str());
  ipp_t* request = NewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, resource);
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(line.settings.c_str(), 0, &options);
  _papplMainloopAddOptions(request, count, options, supported);
  cupsFreeOptions(count, options);
  ippDelete(supported);
  ippDelete(cupsDoRequest(http, request, resource.c_str()));
  httpClose(http);
  if (cupsLastError() != IPP_STATUS_OK) {
    fprintf(stderr, "%s: Unable to modify printer: %s\n", line.base_name.c_str(),
            cupsLastErrorString());
    return 1;
  }
  return 0;
}

// 'AvahiIsRunning()' - Whether avahi-daemon takes connections on its socket.
bool AvahiIsRunning() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, kAvahiSocket, sizeof(address.sun_path) - 1);
  const bool running = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return running;
}

// 'ListDevice()' - Print one device as PAPPL's "devices" does.
bool ListDevice(const char* info, const char* uri, const char* device_id, void* data) {
  puts(uri);
  if (data != nullptr && info != nullptr) printf("    %s\n", info);
  if (data != nullptr && device_id != nullptr) printf("    %s\n", device_id);
  return false;
}

// 'DeviceError()' - A device listing error.
void DeviceError(const char* message, void* data) {
  fprintf(stderr, "%s: %s\n", static_cast<const char*>(data), message);
}

// 'ShowDevices()' - The devices found; network printers by DNS-SD only when avahi runs.
int ShowDevices(const CommandLine& line) {
  pappl_devtype_t types = PAPPL_DEVTYPE_ALL;
  if (!AvahiIsRunning()) {
    types &= ~PAPPL_DEVTYPE_DNS_SD;
    fprintf(stderr,
            "%s: avahi-daemon is not running: network printers that announce themselves "
            "(DNS-SD) are not listed.\n",
            line.base_name.c_str());
  }
  papplDeviceList(types, ListDevice, line.verbose ? const_cast<char*>("verbose") : nullptr,
                  DeviceError, const_cast<char*>(line.base_name.c_str()));
  return 0;
}

// 'SubcommandOf()' - The sub-command of a command line: its first word that is no option or
// option value.
std::string SubcommandOf(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() == 2 && arg[0] == '-' && strchr("dhjmnotuv", arg[1]) != nullptr) {
      ++i;
    } else if (arg[0] != '-') {
      return arg;
    }
  }
  return "";
}

// 'DocumentKind()' - What a file to submit is when the printer cannot take it ("" otherwise).
std::string DocumentKind(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  char head[8] = {};
  const size_t got = fread(head, 1, sizeof(head), file);
  fclose(file);
  if (got >= 4 && memcmp(head, "%PDF", 4) == 0) return "a PDF document (application/pdf)";
  if (got >= 2 && memcmp(head, "%!", 2) == 0)
    return "a PostScript document (application/postscript)";
  return "";
}

// 'CheckSubmitOrModify()' - Refuse, before anything is sent, a "submit" of a document the
// printer cannot take and a "submit" or "modify" with a card setting the printer does not
// offer; the message names the file, or the attribute and the value.
bool CheckSubmitOrModify(int argc, char* argv[], const std::string& command) {
  const char* slash = strrchr(argv[0], '/');
  const std::string base_name = slash != nullptr ? slash + 1 : argv[0];
  bool ok = true;
  bool format_given = false;
  std::vector<std::string> files;
  bool after_command = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() == 2 && arg[0] == '-' && strchr("dhjmnotuv", arg[1]) != nullptr &&
        i + 1 < argc) {
      if (arg == "-o") {
        cups_option_t* options = nullptr;
        const int count = cupsParseOptions(argv[i + 1], 0, &options);
        for (int o = 0; o < count; ++o) {
          std::string name = options[o].name;
          if (name == "document-format") {
            format_given = true;
            static const char* const kTaken[] = {
                "image/pwg-raster",         "image/urf", "image/png", "image/jpeg",
                "application/octet-stream", kPrnFormat};
            bool taken = false;
            for (const char* format : kTaken) {
              if (strcmp(options[o].value, format) == 0) taken = true;
            }
            if (!taken) {
              fprintf(stderr,
                      "%s: document-format %s is not supported: the printer takes PWG and Apple "
                      "raster, PNG, JPEG and PRN jobs.\n",
                      base_name.c_str(), options[o].value);
              ok = false;
            }
          }
          // "modify" takes a default by the attribute's name or by its -default name.
          const size_t suffix = name.rfind("-default");
          if (suffix != std::string::npos && suffix + 8 == name.size()) name.resize(suffix);
          std::string problem;
          if (!CheckOptionText(name.c_str(), options[o].value, &problem)) {
            fprintf(stderr, "%s: %s\n", base_name.c_str(), problem.c_str());
            ok = false;
          }
        }
        cupsFreeOptions(count, options);
      }
      ++i;
    } else if (arg == command && !after_command) {
      after_command = true;
    } else if (after_command && arg[0] != '-') {
      files.push_back(arg);
    }
  }
  for (const std::string& file : files) {
    const std::string kind = command == "submit" && !format_given ? DocumentKind(file) : "";
    if (kind.empty()) continue;
    fprintf(stderr,
            "%s: '%s' is %s: the printer takes PWG and Apple raster, PNG, JPEG and PRN jobs; "
            "print it through a CUPS queue.\n",
            base_name.c_str(), file.c_str(), kind.c_str());
    ok = false;
  }
  return ok;
}

}  // namespace

// 'RemoveServerSocket()' - PAPPL 1.3.1 leaves its local socket behind when the server ends.
void RemoveServerSocket(int argc, char* argv[]) {
  if (SubcommandOf(argc, argv) != "server") return;
  const char* slash = strrchr(argv[0], '/');
  char path[1024];
  if (_papplMainloopGetServerPath(slash != nullptr ? slash + 1 : argv[0], getuid(), path,
                                  sizeof(path)) != nullptr)
    unlink(path);
}

// 'RunOwnSubcommand()' - Run "jobs", "delete" or "devices" ourselves.
int RunOwnSubcommand(int argc, char* argv[], bool* handled) {
  const std::string command = SubcommandOf(argc, argv);
  if ((command == "submit" || command == "modify") && !CheckSubmitOrModify(argc, argv, command)) {
    *handled = true;
    return 1;
  }
  CommandLine line;
  *handled = ParseCommandLine(argc, argv, &line);
  if (!*handled) return 0;
  if (line.command == "jobs") return ShowJobs(line);
  if (line.command == "delete") return DeletePrinter(line);
  if (line.command == "modify") return ModifyPrinter(line);
  return ShowDevices(line);
}
