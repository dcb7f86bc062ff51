// fuzz_support.cpp - Input cutting, test PPDs, in-memory files and the printer on the back
// channel for the fuzz entries.
#include "fuzz_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "test_ppd.h"

namespace fuzz {

// 'Input::Byte()' - Take one byte (0 when the input is used up).
uint8_t Input::Byte() {
  if (size == 0) return 0;
  --size;
  return *data++;
}

// 'Input::Line()' - Take everything up to the next '\n' (or the end) and the '\n' itself.
std::string Input::Line() {
  const void* end = size ? memchr(data, '\n', size) : nullptr;
  size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data) : size;
  std::string line(reinterpret_cast<const char*>(data), length);
  size_t taken = end ? length + 1 : length;
  data += taken;
  size -= taken;
  return line;
}

// 'Input::Rest()' - Take the rest of the input.
std::string Input::Rest() {
  std::string rest(reinterpret_cast<const char*>(data), size);
  data += size;
  size = 0;
  return rest;
}

namespace {

// 'PpdName()' - Keep only what a PPD main keyword or choice name may hold, at most 40 bytes.
std::string PpdName(const std::string& text) {
  std::string name;
  for (char c : text) {
    if (name.size() == 40) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '+')
      name += c;
  }
  return name;
}

// The lines of a PPD text, each with its end, as views of the text.
class PpdLines {
 public:
  explicit PpdLines(std::string_view text) : text_(text) {}
  // 'Next()' - The next line into line; false at the end of the text.
  bool Next(std::string_view* line) {
    if (at_ >= text_.size()) return false;
    const void* found = memchr(text_.data() + at_, '\n', text_.size() - at_);
    const size_t end = found != nullptr
                           ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) + 1
                           : text_.size();
    *line = text_.substr(at_, end - at_);
    at_ = end;
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// 'WordAt()' - The word of a PPD line that starts at pos and ends before a blank, a line end or
// one of the given stops.
std::string_view WordAt(std::string_view line, size_t pos, std::string_view stops = {}) {
  size_t end = pos;
  // A plain loop: the sanitizers intercept the C library's search for each character.
  while (end < line.size()) {
    const char c = line[end];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    bool stop = false;
    for (char s : stops) stop = stop || c == s;
    if (stop) break;
    ++end;
  }
  return line.substr(std::min(pos, line.size()), end - std::min(pos, line.size()));
}

// 'StartsWith()' - Whether line starts with prefix.
bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

// 'PpdOptionNames()' - The options a PPD text carries: the names of its OpenUI lines.
std::vector<std::string_view> PpdOptionNames(std::string_view text) {
  constexpr std::string_view kOpenUi = "*OpenUI *";
  std::vector<std::string_view> names;
  PpdLines lines(text);
  for (std::string_view line; lines.Next(&line);) {
    if (StartsWith(line, kOpenUi)) names.push_back(WordAt(line, kOpenUi.size(), "/:"));
  }
  return names;
}

// The queue's options by name, and which of them a test PPD carries.
class QueueOptions {
 public:
  explicit QueueOptions(std::string_view queue_ppd) {
    for (std::string_view name : PpdOptionNames(queue_ppd)) index_.emplace(name, index_.size());
  }

  // 'Carried()' - Which of the queue's options the PPD text carries, by their index.
  std::vector<bool> Carried(std::string_view ppd) const {
    std::vector<bool> carried(index_.size());
    for (std::string_view name : PpdOptionNames(ppd)) {
      auto found = index_.find(name);
      if (found != index_.end()) carried[found->second] = true;
    }
    return carried;
  }

  // 'Foreign()' - Whether name is one of the queue's options that the PPD does not carry.
  bool Foreign(std::string_view name, const std::vector<bool>& carried) const {
    auto found = index_.find(name);
    return found != index_.end() && !carried[found->second];
  }

 private:
  std::unordered_map<std::string_view, size_t> index_;
};

// 'ForeignLine()' - Whether a line is about one of the queue's options that the test PPD does
// not carry (such lines stand outside the option blocks): a constraint naming one ("*UIConstraints:
// *Option1 Choice1 *Option2 Choice2", or the same as the value of a cupsUIConstraints line), or a
// translation of one or of its choices ("*fr.Translation Option/...", "*fr.Option Choice/...").
bool ForeignLine(std::string_view line, const QueueOptions& queue,
                 const std::vector<bool>& carried) {
  if (line.size() < 2 || line[0] != '*') return false;
  const std::string_view keyword = WordAt(line, 1, ":");
  if (keyword == "UIConstraints" || keyword == "NonUIConstraints" ||
      keyword == "cupsUIConstraints") {
    for (size_t at = keyword.size() + 2; at < line.size(); ++at) {
      if (line[at] == '*' && queue.Foreign(WordAt(line, at + 1), carried)) return true;
    }
    return false;
  }
  const size_t dot = keyword.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view translated = keyword.substr(dot + 1);
  if (translated != "Translation") return queue.Foreign(translated, carried);
  return queue.Foreign(WordAt(line, keyword.size() + 2, "/:"), carried);
}

// 'KeepOwnLines()' - The test PPD text without the lines about the queue's options it does not
// carry. libcups grows its lists of constraints and attributes one entry at a time, and under
// the address sanitizer every growth moves the list: the queue's hundreds of constraints and
// translations would cost more than the rest of a run together, for lines the filter never
// reads. Those about the options carried stay.
std::string KeepOwnLines(const std::string& ppd, const QueueOptions& queue) {
  const std::vector<bool> carried = queue.Carried(ppd);
  std::string out;
  out.reserve(ppd.size());
  PpdLines lines(ppd);
  for (std::string_view line; lines.Next(&line);) {
    if (!ForeignLine(line, queue, carried)) out.append(line);
  }
  return out;
}

// The test PPDs made so far, each in an in-memory file, the one used last at the end. An input's
// PPD depends on its defaults alone, and most inputs are mutations that keep the defaults of the
// input they came from: making and writing the PPD anew for each would cost more than the
// filter's whole run.
class PpdFiles {
 public:
  using Defaults = std::vector<std::pair<std::string, std::string>>;

  // 'Path()' - The path of the file holding the test PPD with these defaults, made when none is
  // kept; "" when no file could be made.
  std::string Path(const Defaults& defaults) {
    auto kept = std::find_if(files_.begin(), files_.end(),
                             [&](const File& file) { return file.defaults == defaults; });
    if (kept == files_.end()) {
      const int fd = MemoryFile(KeepOwnLines(
          zt::TestPpdText(QueuePpd(), defaults, zt::PpdOptions::kGiven), QueueOptionNames()));
      if (fd < 0) return "";
      if (files_.size() == kMostFiles) {
        close(files_.front().fd);
        files_.erase(files_.begin());
      }
      kept = files_.insert(files_.end(), File{defaults, fd});
    }
    std::rotate(kept, kept + 1, files_.end());
    return "/proc/self/fd/" + std::to_string(files_.back().fd);
  }

 private:
  // More distinct defaults than the corpus of a long run has in use at a time.
  static constexpr size_t kMostFiles = 64;

  struct File {
    Defaults defaults;
    int fd;
  };

  // 'QueuePpd()' - The queue's own PPD, which the test PPDs are made from as the tests make theirs.
  static const std::string& QueuePpd() {
    static const std::string text = [] {
      std::string text;
      if (FILE* file = fopen(ZELTO_QUEUE_PPD, "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
        fclose(file);
      }
      if (text.empty()) abort();  // a fuzz run without the queue's PPD would test nothing real
      return text;
    }();
    return text;
  }

  // 'QueueOptionNames()' - The queue PPD's options.
  static const QueueOptions& QueueOptionNames() {
    static const QueueOptions options(QueuePpd());
    return options;
  }

  std::vector<File> files_;
};

}  // namespace

// 'WritePpd()' - Write a test PPD made from the queue's PPD with the given defaults; its path.
std::string WritePpd(const std::string& defaults) {
  // "Keyword=Choice" pairs separated by blanks.
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start < defaults.size() && pairs.size() < 40) {
    size_t end = defaults.find(' ', start);
    if (end == std::string::npos) end = defaults.size();
    std::string pair = defaults.substr(start, end - start);
    start = end + 1;
    size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    std::string keyword = PpdName(pair.substr(0, equals));
    std::string choice = PpdName(pair.substr(equals + 1));
    if (keyword.empty() || choice.empty() || keyword == "PageSize" || keyword == "PageRegion")
      continue;
    pairs.emplace_back(keyword, choice);
  }
  // Never destroyed: the files stay open to the end of the process.
  static PpdFiles* files = new PpdFiles;
  return files->Path(pairs);
}

// 'MemoryFile()' - A descriptor reading the bytes from their start: an in-memory file.
int MemoryFile(const std::string& bytes) {
  int fd = memfd_create("zelto-fuzz", 0);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// 'RunFilter()' - Run a filter's entry in-process as CUPS would, on the bytes as its input file.
int RunFilter(int (*entry)(int argc, char* argv[]), const std::string& options,
              const std::string& defaults, const std::string& file_bytes) {
  int file = MemoryFile(file_bytes);
  if (file < 0) return -1;
  if (defaults == "-") {
    unsetenv("PPD");
  } else {
    setenv("PPD", WritePpd(defaults).c_str(), 1);
  }
  std::string path = "/proc/self/fd/" + std::to_string(file);
  std::vector<std::string> args = {"card", "7", "fuzz", "title", "1", options, path};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = entry(static_cast<int>(args.size()), argv.data());
  close(file);
  return status;
}

// 'DiscardStandardOutput()' - Send standard output, the printer data, to /dev/null once.
void DiscardStandardOutput() {
  static bool done = false;
  if (done) return;
  done = true;
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 1);
    close(null_fd);
  }
}

namespace {

constexpr int kBackChannelFd = 3;
constexpr size_t kStatusRequestBytes = 11;

// 'NullOn()' - Put /dev/null on the descriptor.
void NullOn(int fd, int flags) {
  int null_fd = open("/dev/null", flags);
  if (null_fd < 0) return;
  if (null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

}  // namespace

// 'ReserveBackChannel()' - Keep descriptor 3 for the back channel; writes to a gone printer fail.
void ReserveBackChannel() {
  signal(SIGPIPE, SIG_IGN);
  NullOn(kBackChannelFd, O_RDONLY);
}

namespace {

// One filter run as the printer sees it: the reply to give and its ends of the two pipes.
struct Call {
  std::string reply;
  int answer_fd = -1;    // the filter's back channel
  int from_filter = -1;  // the filter's standard output
};

// 'PlayPrinter()' - Take everything the filter sends, answer its first status request with the
// reply, and hang up when the filter closes its end.
void PlayPrinter(const Call& call) {
  char buffer[65536];
  size_t received = 0;
  int channel_fd = call.answer_fd;
  ssize_t n;
  while ((n = read(call.from_filter, buffer, sizeof(buffer))) > 0) {
    received += static_cast<size_t>(n);
    if (channel_fd >= 0 && received >= kStatusRequestBytes) {
      // One answer of at most 300 bytes: a pipe takes it whole.
      if (!call.reply.empty()) (void)!write(channel_fd, call.reply.data(), call.reply.size());
      close(channel_fd);
      channel_fd = -1;
    }
  }
  if (channel_fd >= 0) close(channel_fd);
  close(call.from_filter);
}

// The printer's side of the line: one thread for the whole fuzz run, handed one call at a time.
// A thread per run would cost about 190 bytes each that are never given back (the address
// sanitizer keeps a record of every thread ever started, to name threads in its reports), so a
// fuzz run of some hours would end on libFuzzer's memory limit with a false finding.
class PrinterThread {
 public:
  // 'Get()' - The one printer thread, started on first use and kept to the end of the process.
  static PrinterThread& Get() {
    // Never destroyed: the thread still waits for a call when libFuzzer calls exit().
    static PrinterThread* printer = new PrinterThread;
    return *printer;
  }

  // 'Begin()' - Hand the printer the next run.
  void Begin(Call call) {
    std::lock_guard<std::mutex> lock(mutex_);
    call_ = std::move(call);
    state_ = State::kCalled;
    changed_.notify_all();
  }

  // 'End()' - Wait until the printer has hung up on the run.
  void End() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return state_ == State::kDone; });
    state_ = State::kIdle;
  }

 private:
  enum class State { kIdle, kCalled, kDone };

  // 'PrinterThread()' - Start the thread with every signal blocked, so that libFuzzer's timeout
  // alarm and a Ctrl-C reach the fuzzing thread.
  PrinterThread() {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread(&PrinterThread::Serve, this).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  // 'Serve()' - Play the printer for each run handed over.
  void Serve() {
    for (;;) {
      Call call;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return state_ == State::kCalled; });
        call = std::move(call_);
      }
      PlayPrinter(call);
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = State::kDone;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kIdle;
  Call call_;
};

}  // namespace

struct Printer::Line {
  bool called = false;
};

// 'Printer::Printer()' - Plug the filter into the printer thread, which answers with reply.
Printer::Printer(const std::string& reply) : line_(new Line) {
  int channel[2], output[2];
  if (pipe(channel) != 0) return;
  if (pipe(output) != 0) {
    close(channel[0]);
    close(channel[1]);
    return;
  }
  dup2(channel[0], kBackChannelFd);
  close(channel[0]);
  fflush(stdout);
  dup2(output[1], STDOUT_FILENO);
  close(output[1]);
  PrinterThread::Get().Begin(Call{reply, channel[1], output[0]});
  line_->called = true;
}

// 'Printer::~Printer()' - Wait for the printer to read the filter's last output; unplug it.
Printer::~Printer() {
  fflush(stdout);
  NullOn(STDOUT_FILENO, O_WRONLY);  // the filter's end of the line: the printer sees its end
  if (line_->called) PrinterThread::Get().End();
  NullOn(kBackChannelFd, O_RDONLY);
  delete line_;
}

}  // namespace fuzz
