// test_support.cpp - Raster streams, test PPDs and filter runs for the tests.
#include "test_support.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Makes the inputs the tests need (raster streams, PPDs, PDFs) in a directory of their own for
// each call, and runs programs as child processes. RasterBytes passes through TempDir, WriteRaster
// and ReadFile; RunRasterFilter fills a Launch and hands it to Run. Run forks, then feeds and
// drains the child's pipes in one poll loop until its outputs end or time runs out, and returns a
// RunResult. Shared between calls are TempDir's counter, the queue PPD text WritePpd keeps, and
// SIGPIPE, which Run leaves ignored in the test process.
extern char** environ;

namespace zt {

// 'SolidPage()' - A page of one colour.
RasterPage SolidPage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  RasterPage page;
  page.width = width;
  page.height = height;
  page.r = r;
  page.g = g;
  page.b = b;
  return page;
}

// 'RasterHeader()' - The page header WriteRaster writes for page.
cups_page_header2_t RasterHeader(const RasterPage& page) {
  cups_page_header2_t header;
  // The fields not set below must read as zero, since the whole header goes into the stream.
  memset(&header, 0, sizeof(header));
  strcpy(header.MediaClass, "PwgRaster");
  header.HWResolution[0] = header.HWResolution[1] = page.resolution;
  header.cupsWidth = page.width;
  header.cupsHeight = page.height;
  header.cupsBitsPerPixel = page.bits_per_pixel;
  header.cupsBitsPerColor = page.bits_per_color;
  header.cupsBytesPerLine = page.BytesPerLine();
  header.cupsColorOrder = static_cast<cups_order_t>(page.color_order);
  header.cupsColorSpace = static_cast<cups_cspace_t>(page.color_space);
  header.NumCopies = page.num_copies;
  header.Orientation = static_cast<cups_orient_t>(page.orientation);
  // Whole points, rounded down: 1012 pixels at 300 dpi give 72864 / 300 = 242. A resolution of 0
  // counts as 300 here, which avoids a division by zero, while HWResolution keeps the 0.
  header.PageSize[0] = page.width * 72 / (page.resolution ? page.resolution : 300);
  header.PageSize[1] = page.height * 72 / (page.resolution ? page.resolution : 300);
  header.cupsPageSize[0] = page.page_size[0];
  header.cupsPageSize[1] = page.page_size[1];
  for (int i = 0; i < 4; ++i) header.cupsImagingBBox[i] = page.bbox[i];
  header.cupsNumColors = 3;
  return header;
}

// 'WriteRaster()' - Write the pages as a CUPS raster stream (libcupsimage) to path.
void WriteRaster(const std::string& path, const std::vector<RasterPage>& pages) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT returns from this function only, so a caller such as RasterBytes carries on
  // after it.
  ASSERT_GE(fd, 0) << path;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  ASSERT_NE(raster, nullptr);
  for (const RasterPage& page : pages) {
    cups_page_header2_t header = RasterHeader(page);
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
    uint32_t bpl = page.BytesPerLine();
    std::vector<uint8_t> row(bpl);
    for (uint32_t y = 0; y < page.height; ++y) {
      if (!page.pixels.empty()) {
        // Checked for each row before the copy: with 24 bytes per line, row 7 needs at least 192
        // bytes in pixels.
        ASSERT_GE(page.pixels.size(), static_cast<size_t>(y + 1) * bpl);
        memcpy(row.data(), page.pixels.data() + static_cast<size_t>(y) * bpl, bpl);
      } else {
        const uint8_t rgb[3] = {page.r, page.g, page.b};
        // The three bytes repeat along the row whatever the page's layout, so they are the page's
        // colour for 8-bit chunky RGB; other layouts get the same byte pattern.
        for (uint32_t i = 0; i < bpl; ++i) row[i] = rgb[i % 3];
      }
      if (bpl > 0) {
        ASSERT_EQ(cupsRasterWritePixels(raster, row.data(), bpl), bpl);
      }
    }
  }
  // cupsRasterClose leaves the descriptor open, so it is closed separately, after the stream.
  cupsRasterClose(raster);
  close(fd);
}

// 'RasterBytes()' - The pages as the bytes of a CUPS raster stream.
std::string RasterBytes(const std::vector<RasterPage>& pages) {
  std::string path = TempDir() + "/pages.ras";
  WriteRaster(path, pages);
  return ReadFile(path);
}

// 'WritePpd()' - Write a test PPD made from the queue's PPD with the given defaults.
void WritePpd(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& defaults,
              PpdOptions options) {
  // Read once per test process, at the first call, and reused for every later PPD.
  static const std::string queue_ppd =
      ReadFile(std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd");
  ASSERT_FALSE(queue_ppd.empty()) << "the queue's PPD cannot be read";
  WriteFile(path, TestPpdText(queue_ppd, defaults, options));
}

// 'TempDir()' - A new empty directory for this test, under the build tree.
std::string TempDir() {
  static std::atomic<int> counter{0};
  // There is no current test outside a running one, for example in global set-up; the directory is
  // then named "none".
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  // Parameterised tests have "/" in their names, which would ask for nested directories:
  // "Sizes/Card.Prints/0" becomes "Sizes_Card.Prints_0".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string base = std::string(ZELTO_BINARY_DIR) + "/test-tmp";
  mkdir(base.c_str(), 0755);
  // The process id keeps apart test processes running side by side, and the counter keeps apart
  // calls within one process.
  std::string dir =
      base + "/" + name + "." + std::to_string(getpid()) + "." + std::to_string(counter++);
  mkdir(dir.c_str(), 0755);
  return dir;
}

// 'ReadFile()' - The whole contents of a file, empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  // A missing file and an empty one both give an empty string, so a caller that needs the file has
  // to check for that.
  data << in.rdbuf();
  return data.str();
}

// 'WriteFile()' - Write data as the whole contents of a file.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// 'Sha256()' - The SHA-256 of the bytes, in lower-case hex.
std::string Sha256(const void* data, size_t size) {
  unsigned char hash[32];
  if (cupsHashData("sha2-256", data, size, hash, sizeof(hash)) != 32) return "";
  std::string hex;
  char byte[3];
  for (unsigned char c : hash) {
    std::snprintf(byte, sizeof(byte), "%02x", c);
    hex += byte;
  }
  return hex;
}

// 'PdfDocument()' - A PDF of pages of width x height points, each drawn by its content stream.
std::string PdfDocument(double width, double height, const std::vector<std::string>& contents) {
  // objects[i] is PDF object i + 1: the catalog is 1 and the page tree 2. The tree's text stays
  // empty until the page numbers are known.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::ostringstream kids;
  for (const std::string& content : contents) {
    // Each page takes two numbers, itself and then its content stream: 3 and 4 for the first page,
    // 5 and 6 for the second.
    const int object = static_cast<int>(objects.size()) + 1;
    std::ostringstream text;
    text << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << width << " " << height
         << "] /Contents " << object + 1 << " 0 R /Resources << >> >>";
    objects.push_back(text.str());
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
    kids << object << " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids.str() + "] /Count " +
               std::to_string(contents.size()) + " >>";
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The xref table needs the byte at which each "N 0 obj" starts; the first is 9, the length of
    // the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The count includes the free entry for object 0, so a one-page file with 4 objects has "0 5".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // An xref entry must be exactly 20 bytes, as readers find entries by multiplication: 10
    // digits, 5 digits, the letter, three blanks and the newline.
    snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// 'RunResult::ErrLines()' - Standard error split at "\n", without it.
std::vector<std::string> RunResult::ErrLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
  // and "b".
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    lines.push_back(err.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

// 'SetNonBlocking()' - Make reads and writes on fd return at once.
void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// 'EmulatorWords()' - The cross build's emulator and its arguments (ZELTO_TEST_EMULATOR, words
// separated by "|"); none in a native build.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
  std::stringstream text(ZELTO_TEST_EMULATOR);
  // Empty words are dropped, so a doubled "|" does not become an empty argument.
  for (std::string word; std::getline(text, word, '|');)
    if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

// 'Run()' - Run a program with the launch's arguments, environment and input; collect what it did.
RunResult Run(const Launch& launch) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2], back_pipe[2] = {-1, -1};
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  if (launch.backchannel && pipe(back_pipe)) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    // Every name in launch.env is left out here, whether it is to be set or removed, so a set
    // variable appears once and a nullopt one not at all.
    if (!launch.env.count(name)) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : launch.env) {
    if (value) env_strings.push_back(name + "=" + *value);
  }
  // These pointers lead into env_strings, which must not change from here until execve; argv
  // depends on arg_strings in the same way.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // A cross build runs its own programs through its emulator, which is given the name the
  // program is to see as its argv[0]; the system's programs run as they are.
  const bool built = launch.program.rfind(ZELTO_BINARY_DIR "/", 0) == 0;
  std::vector<std::string> arg_strings = built ? EmulatorWords() : std::vector<std::string>{};
  std::string program = launch.program;
  if (!arg_strings.empty()) {
    program = arg_strings.front();
    // With the emulator words "emu" and "-x", argv0 "card" and program P, the command becomes: emu
    // -x -0 card P, then launch.args.
    arg_strings.insert(
        arg_strings.end(),
        {"-0", launch.argv0.empty() ? launch.program : launch.argv0, launch.program});
  } else {
    arg_strings.push_back(launch.argv0.empty() ? launch.program : launch.argv0);
  }
  for (const std::string& a : launch.args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (std::string& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Closed before the fork, so that even the child's very first write finds no reader.
  if (launch.output_closed) close(out_pipe[0]);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    if (launch.discard_output || !launch.output_path.empty()) {
      int file_fd = open(launch.discard_output ? "/dev/null" : launch.output_path.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(file_fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    // Descriptor 3 comes after 0 to 2, because one of the pipe ends may itself be number 3 and
    // must be duplicated before it is overwritten.
    if (launch.backchannel) {
      dup2(back_pipe[0], 3);
    } else {
      close(3);
    }
    // This also closes the child's copies of the pipe ends. If it kept the write end of its own
    // standard input, it would never see end of file.
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    // cupsd starts filters with every signal at its default; this process ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails, and seen by the test as exit status 127. _exit skips the
    // exit handlers and stdio buffers copied from the test process.
    _exit(127);
  }
  // The parent must drop the child's ends, or its reads would never report end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (launch.output_closed) out_pipe[0] = -1;
  if (launch.backchannel) close(back_pipe[0]);
  int back_fd = launch.backchannel ? back_pipe[1] : -1;

  signal(SIGPIPE, SIG_IGN);
  int in_fd = in_pipe[1];
  // Nothing in the loop may block: a child stuck on a full output pipe stops reading its input,
  // and a blocking write here would then hang both.
  SetNonBlocking(in_fd);
  if (out_pipe[0] >= 0) SetNonBlocking(out_pipe[0]);
  SetNonBlocking(err_pipe[0]);
  size_t in_written = 0;
  if (launch.stdin_data.empty() && launch.hold_input_seconds <= 0) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = out_pipe[0] >= 0, err_open = true;
  char buffer[65536];
  // The loop ends when both outputs reach end of file, not when the child exits, so a process that
  // inherited them keeps it going until the timeout.
  while (out_open || err_open) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > launch.timeout_seconds) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    bool input_left = in_fd >= 0 && in_written < launch.stdin_data.size();
    if (input_left) fds[n++] = {in_fd, POLLOUT, 0};
    // The 100 ms limit lets the timeout, the input hold and watch be served while the child is
    // silent.
    poll(fds, n, 100);
    // Closes an input that had nothing left to write before this turn, once the hold time has
    // passed.
    if (in_fd >= 0 && !input_left && elapsed >= launch.hold_input_seconds) {
      close(in_fd);
      in_fd = -1;
    }
    if (input_left) {
      ssize_t w = write(in_fd, launch.stdin_data.data() + in_written,
                        launch.stdin_data.size() - in_written);
      if (w > 0) in_written += static_cast<size_t>(w);
      // An error such as EPIPE, when the child no longer reads, just ends the input. After the
      // last byte the pipe stays open if the hold time is not yet over.
      if ((w < 0 && errno != EAGAIN) ||
          (in_written == launch.stdin_data.size() && elapsed >= launch.hold_input_seconds)) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (out_open) {
      // Read without looking at poll's result: when there is nothing to read, EAGAIN leaves the
      // stream open for the next turn.
      ssize_t r = read(out_pipe[0], buffer, sizeof(buffer));
      if (r > 0) {
        result.out.append(buffer, static_cast<size_t>(r));
        // Called only while the back channel is open, so after returning false it is not called
        // again.
        if (launch.on_output && back_fd >= 0 && !launch.on_output(result.out, back_fd)) {
          close(back_fd);
          back_fd = -1;
        }
      } else if (r == 0 || (r < 0 && errno != EAGAIN)) {
        out_open = false;
      }
    }
    if (err_open) {
      ssize_t r = read(err_pipe[0], buffer, sizeof(buffer));
      if (r > 0)
        result.err.append(buffer, static_cast<size_t>(r));
      else if (r == 0 || (r < 0 && errno != EAGAIN))
        err_open = false;
    }
    // The child is not reaped until after the loop, so its pid cannot have passed to another
    // process when watch signals it.
    if (launch.watch) {
      launch.watch(pid, result.out,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  // Closed before the wait, since a child that has closed its outputs may still be reading its
  // input to the end.
  if (in_fd >= 0) close(in_fd);
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  rusage usage = {};
  // wait4 gives the usage of this child alone; getrusage would give the largest peak of all
  // children waited for so far.
  wait4(pid, &status, 0, &usage);
  result.peak_rss_kb = usage.ru_maxrss;
  if (back_fd >= 0) close(back_fd);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

// 'RunRasterFilter()' - Run rastertozelto as cupsd would, with these options, PPD and input.
RunResult RunRasterFilter(const std::string& options, std::optional<std::string> ppd_path,
                          const std::string& stdin_data, const std::string& file) {
  Launch launch;
  launch.program = ZELTO_RASTERTOZELTO;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "card job", "1", options};
  // Without a file the filter gets five arguments and, by the CUPS convention, reads standard
  // input.
  if (!file.empty()) launch.args.push_back(file);
  // A nullopt path also removes a PPD variable inherited from the test's own environment.
  launch.env["PPD"] = ppd_path;
  launch.stdin_data = stdin_data;
  return Run(launch);
}

}  // namespace zt
