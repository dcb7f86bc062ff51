// raster_filter.cpp - The raster filter: CUPS raster pages in, one PRN page job per copy out.
//
// cupsd starts the filter with job-id, user, title, copies, options and optionally a file, and
// the queue's PPD in the PPD variable. Every page becomes one card side; in a two-sided job
// the pages pair up as front and back of one card, and the last page of an odd-length job is
// printed as a single-sided card. The number of copies comes from each page's own header (the
// front's for a two-sided card), and the copies of a two-sided card go out as whole cards.
#include "raster_filter.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "buffer.h"
#include "cancel.h"
#include "card_placement.h"
#include "convert_page.h"
#include "dumps.h"
#include "job_options.h"
#include "job_settings.h"
#include "messages.h"
#include "ppd_file.h"
#include "raster_page.h"
#include "read_raster.h"
#include "zelto_config.h"

namespace {

// What the filter holds for the whole run, released by the end steps.
struct FilterRun {
  int num_options = 0;
  cups_option_t* options = nullptr;
  ppd_file_t* ppd = nullptr;
  int fd = 0;
  cups_raster_t* raster = nullptr;
};

// A converted card side: its PRN job, its page and the copies its header asks for.
struct CardSide {
  const uint8_t* job;
  size_t length;
  int page;
  int32_t copies;
};

// The front of a two-sided card, held until its back is converted: the copies of a card go out
// front, back, front, back, so the printer pairs every front with its own back. Only the job
// buffer is kept, so the page's bitmaps are still released page by page.
struct HeldFront {
  ByteBuffer job;
  size_t length = 0;
  int page = 0;
  int32_t copies = 0;
};

// 'KeepHeapForTheRun()' - The small buffers of a page come and go with it; the C library would
// give the top of its heap back after each page and map it in again for the next.
void KeepHeapForTheRun() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// 'IgnoreBrokenPipe()' - Let a write to a printer that went away fail with EPIPE instead of
// killing the filter, so that the job ends with a message saying why.
void IgnoreBrokenPipe() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

// 'WriteJob()' - Write one PRN job to the printer. False when the printer does not take it all.
bool WriteJob(const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// 'DecideSide()' - Pair the pages of a two-sided job as front and back of one card.
void DecideSide(ZeltoConfig* config, int page, int more) {
  if (config->oemdev.dwDocPrintSide != kPrintBothSides) return;
  config->prop.side = page % 2 == 1 ? kSideFront : kSideBack;  // odd pages are fronts
  // A front with no back after it is printed as a single-sided card.
  if (!more && config->prop.side == kSideFront) config->oemdev.dwDocPrintSide = kPrintFrontOnly;
}

// 'Canceled()' - End a job that cupsd canceled: what was written stays whole, status 1.
int Canceled() {
  Message("NOTICE: ", "rastertozelto: Canceled ...\n");
  return 1;
}

// 'HoldFront()' - Keep the front's PRN job until the back of its card is converted: the job
// buffer itself goes with it, the page's next configuration takes another.
void HoldFront(const CardSide& front, ZeltoConfig* config, HeldFront* held) {
  held->job = std::move(config->bmp.lpPRN);
  held->length = front.length;
  held->page = front.page;
  held->copies = front.copies;
}

// 'CardCopies()' - The number of cards to print of a front and its back. A card is whole or not
// at all, so when the two pages ask for different numbers the front's count makes the cards.
int32_t CardCopies(const CardSide* front, const CardSide& back) {
  if (front == nullptr) return back.copies;
  if (front->copies != back.copies) {
    Message("WARNING: ",
            "rastertozelto: Page %d asks for %d copies and its back, page %d, for %d; printing "
            "%d cards as the front asks\n",
            front->page, front->copies, back.page, back.copies, front->copies);
  }
  return front->copies;
}

// 'CupsdHalvesImpressions()' - Whether cupsd counts a sheet per two impressions of this job.
//
// cupsd adds the second number of each PAGE line to job-impressions-completed and makes
// job-media-sheets-completed half of that when the job's sides is two-sided, else all of it.
// The sheets are to be the cards: so in a two-sided job every card counts 2 (its two printed
// sides; a last page printed alone too, as cupsd would otherwise count half a card), and in
// any other job every card counts 1, its two-sided cards (ZeltoSide=Both) included.
bool CupsdHalvesImpressions(const FilterRun& run) {
  const char* sides = cupsGetOption("sides", run.num_options, run.options);
  return sides != nullptr && strcmp(sides, "one-sided") != 0;
}

// 'PrintCards()' - Write the copies of one card: its front alone, or front and back one after
// the other for every copy. After each card a PAGE line lets cupsd count it (see
// CupsdHalvesImpressions). False when the job ends here: canceled, or the printer does not take
// the data (the message is written).
bool PrintCards(const CardSide* front, const CardSide& side, int impressions_per_card, int* cards) {
  const int32_t copies = CardCopies(front, side);
  for (int32_t copy = 1; copy <= copies; ++copy) {
    // A cancel is taken between cards, never between the two sides of one.
    if (JobCanceled()) {
      Canceled();
      return false;
    }
    for (const CardSide* part : {front, &side}) {
      if (part == nullptr) continue;
      Message("NOTICE: ", "printing %d-%d ... ...\n", part->page, copy);
      if (!WriteJob(part->job, part->length)) {
        // A backend that goes away at the cancel is the cancel, not a broken printer.
        const int error = errno;
        if (JobCanceled()) {
          Canceled();
        } else {
          Message("ERROR: ", "rastertozelto: Fail to write to the printer: %s\n", strerror(error));
        }
        return false;
      }
    }
    Message("PAGE: ", "%d %d\n", ++*cards, impressions_per_card);
  }
  return true;
}

// A page read and placed, ready for its conversion, or why it is not. Its buffers are
// released with it, however the page ends.
struct PreparedPage {
  PreparedPage() = default;
  PreparedPage(const PreparedPage&) = delete;
  PreparedPage& operator=(const PreparedPage&) = delete;
  // '~PreparedPage()' - Release the page's buffers.
  ~PreparedPage() { FreeZeltoConfig(&config); }

  enum Outcome { kReady, kTooLarge, kRefusedFormat, kInitFailed, kReadFailed } outcome = kReady;
  std::string refused;  // kRefusedFormat: what the page is and what the driver takes
  ZeltoConfig config{};
  cups_page_header2_t header{};  // the page's own header
  ByteBuffer read_ahead;         // its colour bitmap, read before its configuration is built
  int page = 0;
  int32_t copies = 0;
  int more = 0;  // another page follows
};

// 'ReadPageRows()' - The size check, the page's rows and the look-ahead header. The rows go into
// a colour bitmap of the page's placed size (read_ahead), white where no row lands, which the
// page's configuration takes when it is built. header holds the page's header, and the next
// page's header after it.
void ReadPageRows(FilterRun& run, cups_page_header2_t* header, PreparedPage* out) {
  out->header = *header;
  // An oversized page would not fit the page bitmaps or the PRN header's 16-bit fields.
  if (!PageFitsBitmaps(*header)) {
    out->outcome = PreparedPage::kTooLarge;
    return;
  }
  // The border: the pixels are taken only as the driver knows them.
  const RasterFormatCheck format = CheckRasterFormat(RasterPageOf(*header));
  if (!format.ok) {
    out->outcome = PreparedPage::kRefusedFormat;
    out->refused = DescribeRefusedPage(out->page, format);
    return;
  }
  ZeltoConfig rows{};
  const CardPlacement placement = PlaceRaster(*header);
  rows.prop.width = placement.width;
  rows.prop.height = placement.height;
  rows.bmp.bitmap_bytes = 3 * static_cast<size_t>(placement.width) * placement.height;
  bool fresh = false;
  // The page has a colour bitmap of its own; the keeper (buffer.h) hands out the one the page
  // before the last released, so that a job holds two however long it is.
  rows.bmp.pColor = AllocBuffer(rows.bmp.bitmap_bytes, &fresh);
  if (!rows.bmp.pColor) {
    out->outcome = PreparedPage::kInitFailed;
    return;
  }
  // Memory new to the process (the first page's) is filled anyway, which maps it in side by side.
  // Grey rows are widened to 3 bytes a pixel.
  if (fresh ||
      !RowsCoverBitmap(placement, 3 * header->cupsWidth, header->cupsWidth, header->cupsHeight))
    FillBitmaps({{rows.bmp.pColor.get(), 0xFF}}, rows.bmp.bitmap_bytes);
  const bool read = ReadRasterPage(&rows, *header, run.raster) != 0;
  out->read_ahead = std::move(rows.bmp.pColor);
  if (!read) {
    out->outcome = PreparedPage::kReadFailed;
    return;
  }
  out->copies = static_cast<int32_t>(header->NumCopies);
  // Whether this page is the last decides its side, so read ahead before converting.
  out->more = cupsRasterReadHeader2(run.raster, header);
  out->outcome = PreparedPage::kReady;
}

// 'BuildPage()' - The page's configuration around the colour bitmap its rows were read into, and
// its side. A refused buffer is said before a read that failed, as the loop always checked
// first; a page too large or of a format the driver does not take was never read and stays so.
void BuildPage(FilterRun& run, PreparedPage* page) {
  if (page->outcome == PreparedPage::kTooLarge || page->outcome == PreparedPage::kRefusedFormat)
    return;
  const PreparedPage::Outcome read = page->outcome;
  page->config.bmp.pColor = std::move(page->read_ahead);
  if (!InitZeltoConfig(&page->config, run.num_options, run.options, run.ppd, page->header)) {
    page->outcome = PreparedPage::kInitFailed;
    return;
  }
  page->outcome = read;
  DecideSide(&page->config, page->page, page->more);
}

// 'ReportUnprepared()' - The page could not be prepared: say why and give the exit status.
int ReportUnprepared(const PreparedPage& prepared) {
  switch (prepared.outcome) {
    case PreparedPage::kTooLarge:
      Message("ERROR: ",
              "rastertozelto: Page %d is too large: %u x %u pixels need %llu bytes, the limit is "
              "%zu bytes and %u pixels a side\n",
              prepared.page, prepared.header.cupsWidth, prepared.header.cupsHeight,
              3ull * prepared.header.cupsWidth * prepared.header.cupsHeight, kPageBitmapSize,
              kMaxPageSide);
      return 1;
    case PreparedPage::kRefusedFormat:
      Message("ERROR: ", "rastertozelto: %s\n", prepared.refused.c_str());
      return 1;
    case PreparedPage::kInitFailed:
      Message("ERROR: ", "rastertozelto: Fail to init zelto configuration\n");
      return 1;
    case PreparedPage::kReadFailed:
      // cupsd cancels every filter of the job, so the stream before ours ends with the cancel.
      if (JobCanceled()) return Canceled();
      Message("ERROR: ", "rastertozelto: Fail to read raster data\n");
      return 1;
    case PreparedPage::kReady:
      break;
  }
  return 0;
}

// Runs one piece of work at a time on a thread of its own: the conversion of a page while the
// page loop prints the page before it, and the reading of the next page meanwhile. When the
// thread cannot be had the work runs on the calling thread. Signals stay with the page loop's
// thread, as they were before there were others.
class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // '~Background()' - Let the thread finish and join it.
  ~Background() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // 'Start()' - Begin work; the one before it must have been waited for.
  void Start(std::function<void()> work) {
    if (!thread_.joinable() && !failed_) {
      try {
        thread_ = std::thread([this] { Serve(); });
      } catch (...) {
        failed_ = true;
      }
    }
    if (failed_) {
      work();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = std::move(work);
    done_ = false;
    wake_.notify_all();
  }

  // 'Wait()' - Return once the work has finished.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_; });
  }

  // 'Finish()' - Return once the work has finished, doing it on the calling thread when the
  // thread has not begun it yet: a thread just woken may take milliseconds to get a processor.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (work_) {
      RunWork(lock);
      return;
    }
    finished_.wait(lock, [&] { return done_; });
  }

 private:
  // 'RunWork()' - Take the work given, run it with the lock released, and mark it done.
  void RunWork(std::unique_lock<std::mutex>& lock) {
    std::function<void()> work = std::move(work_);
    work_ = nullptr;
    lock.unlock();
    work();
    lock.lock();
    done_ = true;
    finished_.notify_all();
  }

  // 'Serve()' - The thread: runs each piece of work it is given, with every signal blocked.
  void Serve() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || work_; });
      if (stop_) return;
      RunWork(lock);
    }
  }

  std::thread thread_;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::function<void()> work_;
  bool done_ = true;
  bool stop_ = false;
};

// The two background threads of a page loop.
struct LoopThreads {
  Background converter;
  Background reader;
};

// The background threads of one page loop. One set is kept for the process once started, for the
// next page loop: the filter itself runs one loop, but a caller in-process (the tests, the fuzz
// target) runs it again and again, and threads started for each loop would cost their start
// each time and, under the address sanitizer, a record of every thread kept to the end of the
// process. A loop that runs while another holds the kept threads starts its own.
class LoopThreadsLease {
 public:
  LoopThreadsLease() : kept_(KeptMutex(), std::try_to_lock) {}
  // '~LoopThreadsLease()' - Leave the kept threads, their work done, for the next page loop.
  ~LoopThreadsLease() {
    Threads().converter.Wait();
    Threads().reader.Wait();
  }
  LoopThreadsLease(const LoopThreadsLease&) = delete;
  LoopThreadsLease& operator=(const LoopThreadsLease&) = delete;

  // 'Threads()' - The threads this page loop runs on.
  LoopThreads& Threads() { return kept_.owns_lock() ? Kept() : own_; }

 private:
  // 'KeptMutex()' - Held by the page loop that has the kept threads.
  static std::mutex& KeptMutex() {
    static std::mutex mutex;
    return mutex;
  }
  // 'Kept()' - The kept threads; at exit their destructors stop and join them.
  static LoopThreads& Kept() {
    static LoopThreads threads;
    return threads;
  }

  std::unique_lock<std::mutex> kept_;
  LoopThreads own_;
};

// 'PrintPages()' - Convert and write every page, starting with the first one, read already by
// the loop's reader thread.
// Returns the exit status. A cancel is taken between pages and between cards, never inside the
// write of a job. While a page is converted and printed the next one is read; what that reading
// finds is only said once the page before it is printed, so the messages come as they always
// have, and a page goes to the printer as soon as it is converted.
int PrintPages(FilterRun& run, cups_page_header2_t* header, std::unique_ptr<PreparedPage> current,
               LoopThreads& threads) {
  IgnoreBrokenPipe();
  HeldFront held;
  int cards = 0;
  Background& converter = threads.converter;
  Background& reader = threads.reader;
  if (JobCanceled()) return Canceled();
  BuildPage(run, current.get());
  for (;;) {
    if (current->outcome != PreparedPage::kReady) return ReportUnprepared(*current);
    ZeltoConfig& config = current->config;
    Message("NOTICE: ", "Orientation= %s, Duplex= %s, side= %s\n",
            config.prop.orientation == kOrientationPortrait ? "PORTRAIT" : "LANSCAPE",
            config.oemdev.dwDocPrintSide ? "BOTH" : "SINGLE", config.prop.side ? "BACK" : "FRONT");
    uint32_t length = 0;
    // The next page's rows are read into its own colour bitmap while this page is converted.
    // Its configuration is built once this page is done, from the buffers this page leaves.
    std::unique_ptr<PreparedPage> next;
    // However this page ends, the next one is read to its end before the loop leaves it (and
    // before next is released: read_to_end goes first).
    struct ReadToEnd {
      Background& reader;
      ~ReadToEnd() { reader.Finish(); }
    } read_to_end{reader};
    if (current->more) {
      next = std::make_unique<PreparedPage>();
      next->page = current->page + 1;
      PreparedPage* page = next.get();
      reader.Start([&run, header, page] { ReadPageRows(run, header, page); });
    }
    converter.Start([&] { length = ConvertPage(config); });
    converter.Wait();
    if (length == 0 || length > kPrnBufferSize) {
      Message("ERROR: ", "rastertozelto: Fail to convert prn file\n");
      return 1;
    }
    const CardSide side = {config.bmp.lpPRN.get(), length, current->page, current->copies};
    HeldFront printed_front;
    if (config.oemdev.dwDocPrintSide == kPrintBothSides && config.prop.side == kSideFront) {
      HoldFront(side, &config, &held);
    } else {
      // A back always follows its held front: both sides come from the same options.
      const CardSide front = {held.job.get(), held.length, held.page, held.copies};
      const bool printed = PrintCards(held.job ? &front : nullptr, side,
                                      CupsdHalvesImpressions(run) ? 2 : 1, &cards);
      printed_front = std::move(held);
      held = HeldFront();
      if (!printed) return 1;
    }
    if (!next) return 0;
    reader.Finish();
    if (JobCanceled()) return Canceled();
    // The page's buffers go back before the next page's configuration takes them, a printed
    // front's job buffer last: the next page takes the buffer released last, and a back's job
    // (often black alone) is far shorter than a front's, so that the fronts keep writing into
    // memory a front has mapped in before.
    current = std::move(next);
    printed_front = HeldFront();
    BuildPage(run, current.get());
  }
}

// The raster stream's first page, read while the PPD is opened and the options are checked:
// its rows need neither, and a PPD takes milliseconds to parse.
struct FirstPage {
  cups_page_header2_t header{};        // the first page's header, then the one after it
  std::unique_ptr<PreparedPage> page;  // none for a stream without pages
};

// 'ReadFirstPage()' - Open the raster stream and read its first page, if it has one.
void ReadFirstPage(FilterRun& run, FirstPage* first) {
  run.raster = cupsRasterOpen(run.fd, CUPS_RASTER_READ);
  // No first page header (an empty or unreadable stream) is an empty job, not a failure.
  if (run.raster == nullptr || !cupsRasterReadHeader2(run.raster, &first->header)) return;
  first->page = std::make_unique<PreparedPage>();
  first->page->page = 1;
  ReadPageRows(run, &first->header, first->page.get());
}

// 'EndRun()' - Close everything the run opened and write the finishing line.
int EndRun(FilterRun& run, int status) {
  if (run.raster != nullptr) cupsRasterClose(run.raster);
  ClosePpdFile(run.ppd);
  if (run.options != nullptr) cupsFreeOptions(run.num_options, run.options);
  if (run.fd != 0) close(run.fd);
  Message(FinishingPrefix(status), "rastertozelto: Finished ...\n");
  return status;
}

}  // namespace

// 'RunRasterFilter()' - Check the arguments, open PPD and raster, print every page. Returns
// the exit status.
int RunRasterFilter(int argc, char* argv[]) {
  InstallCancelHandler();
  KeepHeapForTheRun();
  FilterRun run;
  Message("NOTICE: ", "rastertozelto: Started ...\n");

  if (argc == 7) {
    run.fd = open(argv[6], O_RDONLY);
    if (run.fd < 0) {
      Message("ERROR: ", "rastertozelto: Fail to open %s\n", argv[6]);
      sleep(1);
      return 1;
    }
  } else if (argc != 6) {
    Message("ERROR: ", "rastertozelto: Wrong number of arguments\n");
    return 1;
  }

  FirstPage first;
  LoopThreadsLease threads;
  Background& first_reader = threads.Threads().reader;
  first_reader.Start([&run, &first] { ReadFirstPage(run, &first); });
  // The run ends only once the first page is read.
  auto end_run = [&](int status) {
    first_reader.Finish();
    return EndRun(run, status);
  };

  DumpArgs(argc, argv);
  run.num_options = cupsParseOptions(argv[5], 0, &run.options);
  DumpOptions(run.num_options, run.options);

  const char* ppd_path = getenv("PPD");
  run.ppd = OpenPpdFile(ppd_path);
  if (run.ppd == nullptr) {
    Message("", "rastertozelto: Fail to open ppd file\n");
    return end_run(1);
  }
  DumpPPD(run.ppd);
  if (!PrepareJobOptions(&run.num_options, &run.options, run.ppd)) return end_run(1);

  first_reader.Finish();
  if (!first.page) return end_run(0);
  // The thread that read the first page reads the others.
  return end_run(PrintPages(run, &first.header, std::move(first.page), threads.Threads()));
}
