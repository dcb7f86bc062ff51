// main.cpp - zeltoprn: looks inside PRN page jobs without printing them.
//
//   zeltoprn info [--json] [--show-tracks] FILE|-
//   zeltoprn check FILE|-
//   zeltoprn preview [--no-overlay] [--landscape] -o DIR FILE|-
//
// Exit status: 0 when the stream is valid (and every picture was written), 1 when the stream
// is broken or cannot be read or written, 2 for a wrong command line.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "job_summary.h"
#include "preview.h"
#include "prn_reader.h"

namespace {

constexpr int kExitValid = 0;
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: zeltoprn info [--json] [--show-tracks] FILE|-\n"
    "       zeltoprn check FILE|-\n"
    "       zeltoprn preview [--no-overlay] [--landscape] -o DIR FILE|-\n"
    "       zeltoprn --help | --version\n"
    "\n"
    "  info     describe every job of a PRN stream: sides, flags, panels, magnetic tracks\n"
    "  check    check the byte format strictly; exit 1 at the first fault\n"
    "  preview  write PNG pictures of every panel and of each card side into DIR\n"
    "\n"
    "  --json         info as JSON\n"
    "  --show-tracks  also show the magnetic track texts (they may be access credentials)\n"
    "  --no-overlay   leave the overlay and fluorescent tint out of the card pictures\n"
    "  --landscape    the card was laid out landscape: turn the upright pictures a quarter\n"
    "                 clockwise, back to the design the RIP turned onto the card\n"
    "  -o DIR         directory for the pictures (made with its parents when missing)\n"
    "A FILE of - reads standard input.\n";

struct CommandLine {
  std::string command;
  std::string input;
  std::string output_dir;
  bool json = false;
  bool show_tracks = false;
  bool overlay = true;
  bool landscape = false;
};

// 'Usage()' - Write the problem, if any, and the usage to standard error; the usage exit status.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "zeltoprn: %s\n", problem);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// 'ParseCommandLine()' - Read argv into line; false on a wrong command line, with the problem.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* problem) {
  line->command = argv[1];
  bool have_input = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string& cmd = line->command;
    if (arg == "--json" && cmd == "info") {
      line->json = true;
    } else if (arg == "--show-tracks" && cmd == "info") {
      line->show_tracks = true;
    } else if (arg == "--no-overlay" && cmd == "preview") {
      line->overlay = false;
    } else if (arg == "--landscape" && cmd == "preview") {
      line->landscape = true;
    } else if (arg == "-o" && cmd == "preview") {
      if (++i == argc) {
        *problem = "-o needs a directory";
        return false;
      }
      line->output_dir = argv[i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      *problem = "unknown option " + arg + " for " + cmd;
      return false;
    } else if (have_input) {
      *problem = "one input file at a time";
      return false;
    } else {
      line->input = arg;
      have_input = true;
    }
  }
  if (!have_input) {
    *problem = "no input file (use - for standard input)";
    return false;
  }
  if (line->command == "preview" && line->output_dir.empty()) {
    *problem = "preview needs -o DIR";
    return false;
  }
  return true;
}

// 'ReadInput()' - Read the input file, or standard input for "-", as the reader reads a file.
bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  const int failure = ReadPrnBytes(file, bytes);
  if (file != stdin) std::fclose(file);
  if (failure == kPrnOutOfMemory) throw std::bad_alloc();  // main() reports it
  if (failure != 0) {
    *error = std::string("cannot read: ") + std::strerror(failure);
    return false;
  }
  return true;
}

// 'InputName()' - The input as the messages name it.
std::string InputName(const CommandLine& line) {
  return line.input == "-" ? "standard input" : line.input;
}

// 'ReportFault()' - Write the first fault of the input, with its offset, to standard error.
void ReportFault(const CommandLine& line, const PrnError& error) {
  std::fprintf(stderr, "zeltoprn: %s: offset %zu (0x%zX): %s\n", InputName(line).c_str(),
               error.offset, error.offset, error.reason.c_str());
}

// 'MakeOneDirectory()' - Make one directory, or accept the one that is there.
bool MakeOneDirectory(const std::string& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  const int saved = errno;
  struct stat info;
  if (stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  *error = dir + ": " + (saved == EEXIST ? "not a directory" : std::strerror(saved));
  return false;
}

// 'MakeDirectory()' - Make dir with the parents it is missing, as mkdir -p does.
bool MakeDirectory(const std::string& dir, std::string* error) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    if (dir[slash - 1] == '/') continue;  // "a//b" names "a" once
    if (!MakeOneDirectory(dir.substr(0, slash), error)) return false;
  }
  return MakeOneDirectory(dir, error);
}

// 'ForEachJob()' - Read the stream job by job and hand each job to visit.
//
// Only one job's planes are held at a time. Returns false at the first fault, with it in *error.
template <typename Visit>
bool ForEachJob(const std::vector<uint8_t>& bytes, PrnError* error, Visit visit) {
  size_t pos = 0;
  // A printer's stream (a device capture) has status requests between its jobs.
  for (size_t index = 1; SkipStatusRequests(bytes.data(), bytes.size(), &pos), pos < bytes.size();
       ++index) {
    PrnJob job;
    if (!ReadPrnJob(bytes.data(), bytes.size(), &pos, &job, error)) return false;
    if (!visit(job, index)) return false;
  }
  return true;
}

// 'RunInfo()' - The info command: describe every job of the stream.
int RunInfo(const CommandLine& line, const std::vector<uint8_t>& bytes) {
  SummaryOptions options;
  options.show_tracks = line.show_tracks;
  PrnError error;
  size_t jobs = 0;
  if (line.json) std::printf("{\"jobs\": [");
  const bool valid = ForEachJob(bytes, &error, [&](const PrnJob& job, size_t index) {
    if (line.json) {
      std::printf(index > 1 ? ",\n  " : "\n  ");
      WriteJobJson(stdout, job, options);
    } else {
      if (index > 1) std::printf("\n");
      WriteJobText(stdout, job, index, options);
    }
    jobs = index;
    return true;
  });
  if (line.json) {
    std::printf("%s], \"valid\": %s", jobs ? "\n" : "", valid ? "true" : "false");
    if (!valid) {
      std::printf(", \"error\": {\"offset\": %zu, \"reason\": %s}", error.offset,
                  JsonString(error.reason).c_str());
    }
    std::printf("}\n");
  } else if (jobs == 0 && valid) {
    std::printf("No job: the stream is empty.\n");
  }
  if (!valid) {
    ReportFault(line, error);
    return kExitFault;
  }
  return kExitValid;
}

// 'RunCheck()' - The check command: say whether the stream is a valid series of jobs.
int RunCheck(const CommandLine& line, const std::vector<uint8_t>& bytes) {
  PrnError error;
  size_t jobs = 0;
  const bool valid = ForEachJob(bytes, &error, [&](const PrnJob&, size_t index) {
    jobs = index;
    return true;
  });
  // A filter run that wrote nothing has sent the printer nothing to print.
  if (valid && jobs == 0) {
    error.offset = 0;
    error.reason = "the stream holds no job";
    ReportFault(line, error);
    return kExitFault;
  }
  if (!valid) {
    ReportFault(line, error);
    return kExitFault;
  }
  std::printf("%s: valid, %zu job%s, %zu bytes\n", InputName(line).c_str(), jobs,
              jobs == 1 ? "" : "s", bytes.size());
  return kExitValid;
}

// 'RunPreview()' - The preview command: write the pictures of every job into the output directory.
int RunPreview(const CommandLine& line, const std::vector<uint8_t>& bytes) {
  std::string why;
  if (!MakeDirectory(line.output_dir, &why)) {
    std::fprintf(stderr, "zeltoprn: %s\n", why.c_str());
    return kExitFault;
  }
  PreviewOptions options;
  options.overlay = line.overlay;
  options.landscape = line.landscape;
  PrnError error;
  bool written = true;
  const bool valid = ForEachJob(bytes, &error, [&](const PrnJob& job, size_t index) {
    written = WritePreviews(job, index, line.output_dir, options, stdout, &why);
    return written;
  });
  if (!written) {
    std::fprintf(stderr, "zeltoprn: %s\n", why.c_str());
    return kExitFault;
  }
  if (!valid) {
    ReportFault(line, error);
    return kExitFault;
  }
  return kExitValid;
}

// 'Run()' - Run the command the command line names.
int Run(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return kExitValid;
  }
  if (first == "--version") {
    std::printf("zeltoprn %s\n", ZELTO_VERSION);
    return kExitValid;
  }
  if (first != "info" && first != "check" && first != "preview") {
    return Usage(("unknown command " + first).c_str());
  }
  CommandLine line;
  std::string problem;
  if (!ParseCommandLine(argc, argv, &line, &problem)) return Usage(problem.c_str());

  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadInput(line.input, &bytes, &why)) {
    std::fprintf(stderr, "zeltoprn: %s: %s\n", InputName(line).c_str(), why.c_str());
    return kExitFault;
  }
  if (line.command == "info") return RunInfo(line, bytes);
  if (line.command == "check") return RunCheck(line, bytes);
  return RunPreview(line, bytes);
}

}  // namespace

// 'main()' - Run zeltoprn; running out of memory is reported, not thrown.
int main(int argc, char** argv) {
  // A stream larger than memory ends as a clear error, not as an uncaught exception.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zeltoprn: out of memory\n");
    return kExitFault;
  }
}
