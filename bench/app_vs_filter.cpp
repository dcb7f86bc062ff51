// app_vs_filter.cpp - A card through the printer application against the same card through the
// raster filter, side by side, as their clients see them.
//
//   app_vs_filter [-n RUNS] BUILD_DIR RASTER_DIR
//
// RASTER_DIR holds card-1.ras, card-2.ras and card-20.ras: CUPS raster of the staff card from the
// RIP with the queue PPD (bench/vs_app.sh makes them). Each is also written as PWG raster with the
// same pixels, the stream an IPP client sends the application.
//
// A job through the application is one Print-Job of the PWG raster to BUILD_DIR's zeltoprint,
// whose printer's device is a folder: from the moment the client connects to the moment the
// response is in. PAPPL takes a PWG raster job on the client's own connection and answers once
// the job has ended and the device is closed, so the response means the job's PRN bytes are in
// their file. A job through the filter is rastertozelto as cupsd runs it on the CUPS raster of
// the same pages, its output to a file: from its start to its exit. Neither includes the RIP.
//
// The cost of a card is that of each further page of a 20-page job: the 20-page job's time less
// the one-card job's, over the pages between. The one-card job is shown too, but it does not
// compare the card paths: the filter pays there for what cupsd pays for every job (a process,
// the PPD read), about half of its time, which the resident application never pays.
//
// Every round runs each path's one-card and 20-page jobs through each front end, the order
// swapped from round to round, after one round that is not counted; the figures are medians of
// the rounds' own values, the ratios medians of each round's own ratio. CPU is the application's
// (all its threads, from /proc in clock ticks) and the filter's (its rusage). In the first round
// each job's PRN from the application is checked against the filter's.
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server_process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A job attribute of the application's path: a keyword, or an integer when number is set.
struct JobAttribute {
  const char* name;
  const char* value;
  bool number = false;
};

// One path through both front ends: the same card settings said each front end's way, and the
// pages of one card (two for a two-sided card).
struct BenchPath {
  const char* name;
  const char* filter_options;
  std::vector<JobAttribute> attributes;
  int card_pages;
};

const std::vector<BenchPath> kPaths = {
    {"ymcko", "", {}, 1},
    {"ymcko-diffusion", "ZeltoDithering=Diffusion", {{"zelto-dithering", "diffusion"}}, 1},
    {"ymckok-duplex",
     "ZeltoRibbon=YMCKOK ZeltoSide=Both",
     {{"zelto-ribbon", "ymckok"}, {"sides", "two-sided-long-edge"}},
     2},
    {"k", "ZeltoRibbon=K", {{"zelto-ribbon", "k"}}, 1},
};

// The pages of the long job each path also prints: its further pages give the cost of a card.
constexpr int kLongJobPages = 20;

// What one job of one front end took.
struct JobTime {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;  // the filter's peak resident memory
};

// The figures of one path, one value a counted round.
struct PathFigures {
  std::vector<double> app_card, filter_card, card_ratio;  // the one-card job
  std::vector<double> app_page, filter_page, page_ratio;  // each further page of the long job
  std::vector<double> app_cpu, filter_cpu;                // CPU of the long job's further pages
  std::vector<double> filter_peak;                        // the filter's peak memory, long job
};

// 'Fail()' - Say why the benchmark cannot go on and end it.
[[noreturn]] void Fail(const std::string& reason) {
  fprintf(stderr, "app_vs_filter: %s\n", reason.c_str());
  exit(1);
}

// 'ReadFile()' - A whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// 'MillisecondsSince()' - Wall milliseconds since start.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 'Median()' - The median of the values (0 for none).
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// 'WritePwgRaster()' - The pages of a CUPS raster stream as the PWG raster an IPP client sends:
// the same pixels, with the PWG header of the page's size, resolution and sides.
void WritePwgRaster(const std::string& from, const std::string& to, const char* sides) {
  const int in = open(from.c_str(), O_RDONLY);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) Fail("cannot convert " + from + " into " + to);
  cups_raster_t* reader = cupsRasterOpen(in, CUPS_RASTER_READ);
  cups_raster_t* writer = cupsRasterOpen(out, CUPS_RASTER_WRITE_PWG);
  std::vector<cups_page_header2_t> headers;
  std::vector<std::vector<uint8_t>> pages;
  cups_page_header2_t header;
  while (reader != nullptr && cupsRasterReadHeader2(reader, &header)) {
    std::vector<uint8_t> pixels(size_t{header.cupsBytesPerLine} * header.cupsHeight);
    if (cupsRasterReadPixels(reader, pixels.data(), static_cast<unsigned>(pixels.size())) !=
        pixels.size())
      Fail("cannot read the raster " + from);
    headers.push_back(header);
    pages.push_back(std::move(pixels));
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    const cups_page_header2_t& cups = headers[i];
    if (cups.cupsBitsPerPixel != 24) Fail(from + " is not 24-bit RGB");
    pwg_media_t* media = pwgMediaForSize(static_cast<int>(cups.PageSize[0] * 2540.0 / 72 + 0.5),
                                         static_cast<int>(cups.PageSize[1] * 2540.0 / 72 + 0.5));
    cups_page_header2_t pwg;
    if (media == nullptr ||
        !cupsRasterInitPWGHeader(&pwg, media, "srgb_8", static_cast<int>(cups.HWResolution[0]),
                                 static_cast<int>(cups.HWResolution[1]), sides, nullptr))
      Fail("no PWG header for " + from);
    // The pixels are the RIP's: its page of whole pixels, not one rounded from the media size.
    pwg.PageSize[0] = cups.PageSize[0];
    pwg.PageSize[1] = cups.PageSize[1];
    pwg.cupsWidth = cups.cupsWidth;
    pwg.cupsHeight = cups.cupsHeight;
    pwg.cupsBytesPerLine = cups.cupsBytesPerLine;
    pwg.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages.size());
    if (!cupsRasterWriteHeader2(writer, &pwg) ||
        cupsRasterWritePixels(writer, pages[i].data(), static_cast<unsigned>(pages[i].size())) !=
            pages[i].size())
      Fail("cannot write " + to);
  }
  if (pages.empty()) Fail(from + " has no pages");
  cupsRasterClose(reader);
  cupsRasterClose(writer);
  close(in);
  close(out);
}

// 'ProcessCpuTicks()' - User and system clock ticks of a process, all its threads.
long ProcessCpuTicks(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields from the state (the 3rd) on; utime and stime are the 14th and 15th.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = atol(field.c_str());
    if (i == 15) stime = atol(field.c_str());
  }
  return utime + stime;
}

// 'PeakMegabytes()' - The peak resident memory of a process so far (VmHWM).
double PeakMegabytes(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return atof(line.c_str() + 6) / 1024;
  return 0;
}

// The printer application on a loopback port with a state, spool and log of its own, and a
// printer whose device is a folder: each job's PRN goes to a file named after the job.
class App {
 public:
  // 'App()' - Start the server from BUILD_DIR and add the printer.
  App(const std::string& build, const std::string& work) : root_(work + "/app") {
    fs::create_directories(root_ + "/spool");
    fs::create_directories(Cards());
    // A name of its own, so that its domain socket (/run/NAME.sock as root) is its own too.
    program_ = root_ + "/" + fs::path(work).filename().string();
    fs::create_symlink(build + "/zeltoprint/zeltoprint", program_);
    port_ = zt::FreePort();
    const std::vector<std::string> options = {"server-port=" + std::to_string(port_),
                                              "listen-hostname=127.0.0.1",
                                              "spool-directory=" + root_ + "/spool",
                                              "state-file=" + root_ + "/state",
                                              "log-file=" + root_ + "/log",
                                              "log-level=info",
                                              "server-options=no-tls"};
    std::vector<std::string> args = {program_, "server"};
    for (const std::string& option : options) {
      args.push_back("-o");
      args.push_back(option);
    }
    pid_ = zt::StartServerProcess(program_, args, root_ + "/server.out");
    if (!zt::WaitServerProcess(&pid_, port_, 20, 50)) Fail("zeltoprint did not come up");
    const std::string add = "'" + program_ + "' add -u ipp://127.0.0.1:" + std::to_string(port_) +
                            "/ -d bench -m zelto_card -v 'file://" + Cards() + "' >>'" + root_ +
                            "/server.out' 2>&1";
    if (system(add.c_str()) != 0)
      Fail("cannot add the printer: " + ReadFile(root_ + "/server.out"));
  }
  // '~App()' - Stop the server and take its socket away.
  ~App() {
    zt::StopServerProcess(&pid_);
    unlink(("/run/" + fs::path(program_).filename().string() + ".sock").c_str());
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  std::string Cards() const { return root_ + "/cards"; }
  std::string Log() const { return root_ + "/log"; }
  pid_t pid() const { return pid_; }

  // 'Print()' - One Print-Job of the document with the path's attributes, named job; the time
  // from connecting to the response. The job must have completed.
  double Print(const std::string& document, const BenchPath& path, const std::string& job) const {
    const auto start = Clock::now();
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    if (http == nullptr) Fail("cannot connect to zeltoprint");
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/bench";
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "bench");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "image/pwg-raster");
    for (const JobAttribute& attribute : path.attributes) {
      if (attribute.number)
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, attribute.name, atoi(attribute.value));
      else
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, attribute.name, nullptr,
                     attribute.value);
    }
    const char* resource = "/ipp/print/bench";
    // The length is the whole request: the IPP message and the document after it.
    http_status_t status =
        cupsSendRequest(http, request, resource, ippLength(request) + document.size());
    for (size_t sent = 0; status == HTTP_STATUS_CONTINUE && sent < document.size();) {
      const size_t chunk = std::min<size_t>(65536, document.size() - sent);
      status = cupsWriteRequestData(http, document.data() + sent, chunk);
      sent += chunk;
    }
    ipp_t* response = cupsGetResponse(http, resource);
    const double ms = MillisecondsSince(start);
    ipp_attribute_t* state =
        response != nullptr ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
    const bool completed = state != nullptr && ippGetInteger(state, 0) == IPP_JSTATE_COMPLETED;
    ippDelete(request);
    ippDelete(response);
    httpClose(http);
    if (!completed) Fail("job " + job + " did not complete (" + cupsLastErrorString() + ")");
    return ms;
  }

 private:
  std::string root_;
  std::string program_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// 'RunFilter()' - rastertozelto as cupsd runs it on the raster with the path's options, its PRN
// into out: its wall and CPU time from start to exit. It must exit with 0.
JobTime RunFilter(const std::string& build, const std::string& raster, const BenchPath& path,
                  const std::string& out) {
  const std::string filter = build + "/rastertozelto/rastertozelto";
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (output < 0 || null < 0) _exit(126);
    dup2(output, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(filter.c_str(), "bench", "1", "bench", "card", "1", path.filter_options, raster.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(std::string("rastertozelto failed on the ") + path.name + " path");
  JobTime time;
  time.wall_ms = MillisecondsSince(start);
  time.peak_mb = usage.ru_maxrss / 1024.0;
  time.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return time;
}

// 'SetFilterEnvironment()' - What cupsd gives every filter of a job, with the build's PPD.
void SetFilterEnvironment(const std::string& build) {
  setenv("PPD", (build + "/ppd/zelto-card.ppd").c_str(), 1);
  setenv("PRINTER", "bench", 1);
  setenv("DEVICE_URI", "file:/dev/null", 1);
  setenv("CONTENT_TYPE", "application/vnd.cups-raster", 1);
  setenv("FINAL_CONTENT_TYPE", "application/vnd.zelto-prn", 1);
  setenv("CHARSET", "utf-8", 1);
  setenv("CUPS_SERVERBIN", "/usr/lib/cups", 0);
  setenv("CUPS_DATADIR", "/usr/share/cups", 0);
  setenv("CUPS_SERVERROOT", "/etc/cups", 0);
}

// 'CheckSameCards()' - The application's PRN of a path must hold the filter's bytes: the same
// cards, whatever else the device is sent (a status request around the job).
void CheckSameCards(const std::string& app_file, const std::string& filter_file,
                    const BenchPath& path) {
  const std::string app = ReadFile(app_file);
  const std::string filter = ReadFile(filter_file);
  if (filter.empty() || app.find(filter) == std::string::npos)
    Fail(std::string("the application's PRN differs from the filter's on the ") + path.name +
         " path (" + std::to_string(app.size()) + " and " + std::to_string(filter.size()) +
         " bytes)");
}

}  // namespace

// 'main()' - Prepare the documents, start the application, run the rounds, print the figures.
int main(int argc, char* argv[]) {
  int runs = 10;
  int opt;
  while ((opt = getopt(argc, argv, "n:")) != -1) {
    if (opt != 'n' || atoi(optarg) < 1) {
      fprintf(stderr, "usage: app_vs_filter [-n RUNS] BUILD_DIR RASTER_DIR\n");
      return 2;
    }
    runs = atoi(optarg);
  }
  if (argc - optind != 2) {
    fprintf(stderr, "usage: app_vs_filter [-n RUNS] BUILD_DIR RASTER_DIR\n");
    return 2;
  }
  const std::string build = fs::absolute(argv[optind]).string();
  const std::string rasters = fs::absolute(argv[optind + 1]).string();
  char pattern[] = "/tmp/app_vs_filter.XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp failed");
  const std::string work = pattern;
  SetFilterEnvironment(build);

  // The documents: each job's PWG raster in memory, as the client sends it.
  auto document_name = [](const BenchPath& path, int pages) {
    return std::string(path.name) + "-" + std::to_string(pages);
  };
  std::vector<std::string> documents;  // two a path: its card, its long job
  for (const BenchPath& path : kPaths) {
    const bool two_sided = strstr(path.filter_options, "ZeltoSide=Both") != nullptr;
    for (int pages : {path.card_pages, kLongJobPages}) {
      const std::string pwg = work + "/" + document_name(path, pages) + ".pwg";
      WritePwgRaster(rasters + "/card-" + std::to_string(pages) + ".ras", pwg,
                     two_sided ? "two-sided-long-edge" : "one-sided");
      documents.push_back(ReadFile(pwg));
    }
  }

  std::vector<PathFigures> figures(kPaths.size());
  double app_peak_mb = 0;
  {
    App app(build, work);
    const double ms_per_tick = 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    for (int round = 0; round <= runs; ++round) {
      for (size_t i = 0; i < kPaths.size(); ++i) {
        const BenchPath& path = kPaths[i];
        JobTime app_job[2], filter_job[2];
        for (int j = 0; j < 2; ++j) {
          const int pages = j == 0 ? path.card_pages : kLongJobPages;
          const std::string ras = rasters + "/card-" + std::to_string(pages) + ".ras";
          const std::string job = document_name(path, pages) + "-" + std::to_string(round);
          const std::string app_out = app.Cards() + "/" + job + ".prn";
          const std::string filter_out = work + "/" + job + ".prn";
          auto run_app = [&] {
            const long before = ProcessCpuTicks(app.pid());
            app_job[j].wall_ms = app.Print(documents[2 * i + j], path, job);
            app_job[j].cpu_ms = (ProcessCpuTicks(app.pid()) - before) * ms_per_tick;
          };
          // The order swaps from round to round, so that neither front end always goes first.
          if (round % 2 == 0) {
            run_app();
            filter_job[j] = RunFilter(build, ras, path, filter_out);
          } else {
            filter_job[j] = RunFilter(build, ras, path, filter_out);
            run_app();
          }
          if (round == 0) CheckSameCards(app_out, filter_out, path);
          unlink(app_out.c_str());
          unlink(filter_out.c_str());
        }
        if (round == 0) continue;  // the warm-up round
        PathFigures& f = figures[i];
        const double further = kLongJobPages - path.card_pages;
        const double app_page = (app_job[1].wall_ms - app_job[0].wall_ms) / further;
        const double filter_page = (filter_job[1].wall_ms - filter_job[0].wall_ms) / further;
        f.app_card.push_back(app_job[0].wall_ms);
        f.filter_card.push_back(filter_job[0].wall_ms);
        f.card_ratio.push_back(app_job[0].wall_ms / filter_job[0].wall_ms);
        f.app_page.push_back(app_page);
        f.filter_page.push_back(filter_page);
        f.page_ratio.push_back(app_page / filter_page);
        f.app_cpu.push_back((app_job[1].cpu_ms - app_job[0].cpu_ms) / further);
        f.filter_cpu.push_back((filter_job[1].cpu_ms - filter_job[0].cpu_ms) / further);
        f.filter_peak.push_back(filter_job[1].peak_mb);
      }
    }
    app_peak_mb = PeakMegabytes(app.pid());
  }

  printf("zeltoprint: Print-Job of PWG raster to a file device, until its response;\n");
  printf("rastertozelto: the CUPS raster of the same pages, from its start to its exit.\n");
  printf("%d rounds, %ld cores\n\n", runs, sysconf(_SC_NPROCESSORS_ONLN));
  printf("%-16s %8s %8s %6s %8s %8s %6s %8s %8s\n", "path", "app", "filter", "ratio", "app",
         "filter", "ratio", "app CPU", "filter");
  printf("%-16s %8s %8s %6s %8s %8s %6s %8s %8s\n", "", "card ms", "card ms", "", "page ms",
         "page ms", "", "page ms", "CPU ms");
  for (size_t i = 0; i < kPaths.size(); ++i) {
    const PathFigures& f = figures[i];
    printf("%-16s %8.1f %8.1f %6.2f %8.2f %8.2f %6.2f %8.2f %8.2f\n", kPaths[i].name,
           Median(f.app_card), Median(f.filter_card), Median(f.card_ratio), Median(f.app_page),
           Median(f.filter_page), Median(f.page_ratio), Median(f.app_cpu), Median(f.filter_cpu));
  }
  std::vector<double> filter_peaks;
  for (const PathFigures& f : figures) filter_peaks.push_back(Median(f.filter_peak));
  printf("\npeak memory: zeltoprint %.1f MB after every job; rastertozelto %.1f MB, %d-page job\n",
         app_peak_mb, *std::max_element(filter_peaks.begin(), filter_peaks.end()), kLongJobPages);
  printf(
      "\ncard ms: the one-card job (2 pages for ymckok-duplex); page ms: each further page of a\n");
  printf(
      "%d-page job, the cost of a card side in a job; ratio: median of each round's app/filter;\n",
      kLongJobPages);
  printf("CPU: of each further page (the application's from clock ticks). Medians of %d rounds.\n",
         runs);
  fs::remove_all(work);
  return 0;
}
