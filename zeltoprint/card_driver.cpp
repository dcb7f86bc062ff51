// card_driver.cpp - The zelto_card driver's callbacks: raster pages to PRN cards, raw PRN jobs,
// the self-test card and identification.
//
// PAPPL hands the pages over as decoded raster lines. Each page goes into a configuration's
// colour bitmap the way the raster filter captures it (bottom row first, 3 bytes a pixel), and
// the core converts it into the same PRN job. In a two-sided job the pages pair up as front and
// back of one card; a front is held until it is known whether a back follows, and the copies
// of a card go out front, back, front, back. The conversion and the writing of each card run on
// the job's card queue, while PAPPL's thread reads the next page.
#include "card_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capabilities.h"
#include "card_page.h"
#include "card_placement.h"
#include "card_queue.h"
#include "card_settings.h"
#include "convert_page.h"
#include "file_copy.h"
#include "file_device.h"
#include "job_gate.h"
#include "job_options.h"
#include "kept_buffers.h"
#include "magnetic_tracks.h"
#include "page_turn.h"
#include "printer_status.h"
#include "raster_page.h"
#include "self_test_card.h"
#include "stream_watch.h"
#include "track_privacy.h"
#include "zelto_config.h"

namespace {

std::string g_self_test_directory;

using PrnJob = std::vector<uint8_t>;

// What the driver keeps for one job.
struct CardJob {
  KeptBuffersUse buffers;  // first, so that it goes last, after the pages' buffers
  CardJobOptions options;
  TrackTexts tracks;
  int copies = 1;
  ZeltoConfig page{};       // the page being received
  CardPageLayout layout{};  // how its lines go into the page's colour bitmap
  ZeltoConfig front{};      // a two-sided card's front, not converted until its back comes
  bool holding_front = false;
  bool back_follows = false;  // the page being received is the back of the front before it
  unsigned last_page = 0;
  int cards_printed = 0;  // written on the card queue, read once it has finished
  int sides_printed = 0;
  PrnJob converted_front;  // the front of a two-sided card, converted; the queue's alone
  // A converted page's colour bitmap, white again, for a later page of its size: PAPPL's thread
  // then need not fill one, and a job keeps its bitmaps.
  std::mutex spare_mutex;
  ByteBuffer spare_colour;
  size_t spare_bytes = 0;
  CardQueue queue;                   // converts and prints the pages received
  unsigned started_page = 0;         // the page whose lines are coming
  uint32_t rows_received = 0;        // of that page
  std::atomic<bool> failed = false;  // the job's reason has been given (by any thread)

  // '~CardJob()' - Let the queue finish, release the job's pages and wipe its track texts.
  ~CardJob() {
    queue.Finish();
    FreeZeltoConfig(&page);
    FreeZeltoConfig(&front);
    for (std::string& text : tracks.text) WipeText(&text);
  }
};

// What is wrong with a page header PAPPL refuses before the driver sees it.
constexpr char kRefusedHeader[] =
    "has a raster header the printer cannot print: a width or height of 0, a depth other than "
    "1 or 8 bits a colour, planar colours, or a line length that does not match the width.";

// 'JobData()' - The card job PAPPL keeps for a job.
CardJob* JobData(pappl_job_t* job) {
  return static_cast<CardJob*>(papplJobGetData(job));
}

// 'Fail()' - End the job with a reason the user sees in its state message.
bool Fail(pappl_job_t* job, const std::string& reason) {
  if (CardJob* card = JobData(job)) card->failed = true;
  papplJobSetMessage(job, "%s", reason.c_str());
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
  return false;
}

// 'WriteAll()' - Send bytes to the printer; false when the device fails.
bool WriteAll(pappl_device_t* device, const uint8_t* data, size_t size) {
  return papplDeviceWrite(device, data, size) == static_cast<ssize_t>(size);
}

// A page handed to the card queue: its record, released with it.
using QueuedPage = std::shared_ptr<ZeltoConfig>;

// 'TakePage()' - Move a received page into a record of its own for the card queue.
QueuedPage TakePage(ZeltoConfig* config) {
  QueuedPage page(new ZeltoConfig(std::move(*config)), [](ZeltoConfig* taken) {
    FreeZeltoConfig(taken);
    delete taken;
  });
  *config = ZeltoConfig{};
  return page;
}

// 'Convert()' - Convert a captured page into its PRN job and release the page's buffers; its
// colour bitmap is made white and kept as the job's spare.
bool Convert(CardJob* card, ZeltoConfig* config, PrnJob* prn) {
  const uint32_t length = ConvertPage(*config);
  const bool ok = length > 0 && length <= kPrnBufferSize;
  if (ok) prn->assign(config->bmp.lpPRN.get(), config->bmp.lpPRN.get() + length);
  if (config->bmp.pColor) {
    memset(config->bmp.pColor.get(), 0xFF, config->bmp.bitmap_bytes);
    std::lock_guard<std::mutex> lock(card->spare_mutex);
    card->spare_colour = std::move(config->bmp.pColor);
    card->spare_bytes = config->bmp.bitmap_bytes;
  }
  FreeZeltoConfig(config);
  return ok;
}

// 'TakeSpareColour()' - Give the page the job's spare colour bitmap when it is the page's size.
void TakeSpareColour(CardJob* card, ZeltoConfig* config, const CardPlacement& placement) {
  if (!PageBitmapsHold(placement.width, placement.height)) return;
  const size_t bytes = 3 * static_cast<size_t>(placement.width) * placement.height;
  std::lock_guard<std::mutex> lock(card->spare_mutex);
  if (!card->spare_colour || card->spare_bytes != bytes) return;
  config->bmp.pColor = std::move(card->spare_colour);
  card->spare_bytes = 0;
}

// 'PrintCards()' - Send the copies of one card, front alone or front and back together.
bool PrintCards(pappl_job_t* job, pappl_device_t* device, CardJob& card, const PrnJob& front,
                const PrnJob* back) {
  for (int copy = 0; copy < card.copies; ++copy) {
    // A cancel is taken between cards, never between the two sides of one.
    if (papplJobIsCanceled(job)) return true;
    if (!WriteAll(device, front.data(), front.size()) ||
        (back != nullptr && !WriteAll(device, back->data(), back->size())))
      return Fail(job, "Unable to send the card to the printer.");
    papplDeviceFlush(device);
    ++card.cards_printed;
    card.sides_printed += back != nullptr ? 2 : 1;
  }
  return true;
}

// 'CountPrinted()' - Make job-impressions-completed count the job's cards as the raster filter
// has cupsd count them: two for each card of a two-sided job (a last page printed alone too,
// so that a client's sheets, half of them, are the cards), one for each card of a one-sided
// job. PAPPL counts each page it hands over, and a raster document's copies are made here.
// PAPPL 1.3.1 has no job-media-sheets-completed, so the job's message says the cards.
void CountPrinted(pappl_job_t* job, const CardJob& card) {
  const char* sides = card.options.Value("ZeltoSide");
  const bool two_sided = sides != nullptr && strcmp(sides, "Both") == 0;
  const int impressions = two_sided ? 2 * card.cards_printed : card.cards_printed;
  papplJobSetImpressionsCompleted(job, impressions - papplJobGetImpressionsCompleted(job));
  // An aborted job keeps the reason in its message.
  if (papplJobGetState(job) != IPP_JSTATE_ABORTED)
    papplJobSetMessage(job, "%d card%s printed.", card.cards_printed,
                       card.cards_printed == 1 ? "" : "s");
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%d cards printed, %d sides.", card.cards_printed,
              card.sides_printed);
}

// 'PrintHeldFrontAlone()' - The held front has no back: it is a one-sided card, converted and
// printed on the card queue.
void PrintHeldFrontAlone(pappl_job_t* job, pappl_device_t* device, CardJob* card) {
  card->holding_front = false;
  card->front.oemdev.dwDocPrintSide = kPrintFrontOnly;
  card->queue.Add([job, device, card, front = TakePage(&card->front)] {
    PrnJob prn;
    if (!Convert(card, front.get(), &prn)) return Fail(job, "The card could not be converted.");
    return PrintCards(job, device, *card, prn, nullptr);
  });
}

// 'DecodeTracks()' - Check and percent-decode the job's track texts as the raster filter does;
// "" when all can be encoded, else the reason (which never quotes the text).
std::string DecodeTracks(TrackTexts* tracks) {
  if (tracks->lost)
    return "The magnetic track data of this job is no longer available; send the job again.";
  if (tracks->bad_type) return "A magnetic track attribute must be a single text.";
  for (int i = 0; i < kMagneticTrackCount; ++i) {
    std::string& value = tracks->text[i];
    if (value.empty()) continue;
    TrackText decoded = DecodeTrackText(value.c_str(), static_cast<MagneticTrack>(i));
    WipeText(&value);
    if (!decoded.ok()) {
      return std::string("The text of ") + kTrackAttributes[i] +
             " cannot be encoded: at position " + std::to_string(decoded.problem.position) + ", " +
             DescribeTrackProblem(decoded.problem) + ".";
    }
    value = std::move(decoded.text);
    WipeText(&decoded.text);
  }
  return "";
}

// 'CardStartJob()' - Ask the printer, settle the job's settings and take its track texts.
bool CardStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  if (EnterJobGate(job) == GateEntry::kCanceled) return false;
  pappl_printer_t* printer = papplJobGetPrinter(job);
  auto card = std::make_unique<CardJob>();

  // The printer is asked at the start of every job, so that the ribbon default is the loaded
  // ribbon; one that does not answer is shown offline and the job still goes to it. A file
  // is never asked: the request would only land in the job file.
  if (DeviceCanAnswer(printer) && !AskPrinterStatus(printer, device))
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer does not answer.");

  card->tracks = TakeTrackTexts(job);
  std::string problem;
  if (!ResolveCardJobOptions(job, options, printer, &card->options, &problem))
    return Fail(job, problem);
  problem = DecodeTracks(&card->tracks);
  if (!problem.empty()) return Fail(job, problem);

  // PAPPL repeats a picture itself for its copies; raster documents come once.
  const char* format = papplJobGetFormat(job);
  const bool picture =
      format != nullptr && (strcmp(format, "image/jpeg") == 0 || strcmp(format, "image/png") == 0);
  card->copies = picture ? 1 : (options->copies > 0 ? options->copies : 1);
  papplJobSetData(job, card.release());
  WatchStream(job);
  return true;
}

// 'CardStartPage()' - Settle what came before this page, then make the page's configuration.
bool CardStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                   unsigned page) {
  const StreamActivity activity(job);
  CardJob* card = JobData(job);
  // A card the queue could not convert or send has ended the job.
  if (card == nullptr || card->queue.Failed()) return false;

  if (card->holding_front) {
    if (page <= card->last_page) {
      // The document starts again: a copy PAPPL makes of a one-page picture.
      PrintHeldFrontAlone(job, device, card);
    } else {
      // A back follows: the held front is the front of a two-sided card.
      card->holding_front = false;
      card->back_follows = true;
      card->queue.Add([job, card, front = TakePage(&card->front)] {
        return Convert(card, front.get(), &card->converted_front) ||
               Fail(job, "The card could not be converted.");
      });
    }
  }

  const cups_page_header2_t& header = options->header;
  card->started_page = page;
  card->rows_received = 0;
  const CardPageLayout layout = LayOutCardPage(header, options->orientation_requested, page);
  if (!layout.problem.empty()) return Fail(job, layout.problem);

  ZeltoConfig& config = card->page;
  FreeZeltoConfig(&config);
  const char* texts[4];
  for (int i = 0; i < 4; ++i) texts[i] = card->tracks.text[i].c_str();
  // PAPPL ends a page whose stream breaks off as it ends any other, so the colour bitmap starts
  // white: no line may be missing from it.
  card->layout = layout;
  TakeSpareColour(card, &config, layout.placement);
  if (!BuildCardPage(
          &config, [card](const char* keyword) { return card->options.Value(keyword); }, texts,
          layout.turned, PageRows::kMayBeMissing))
    return Fail(job, "Not enough memory for the card.");
  return true;
}

// 'CardWriteLine()' - One raster line into the colour bitmap, as the raster filter reads it.
bool CardWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
                   const unsigned char* line) {
  const StreamActivity activity(job);
  CardJob* card = JobData(job);
  if (card == nullptr || !card->page.bmp.pColor) return false;
  ++card->rows_received;
  PutCardLine(&card->page, card->layout, options->header.cupsWidth, y, line);
  return true;
}

// 'CardEndPage()' - Hold a front, or hand a card to the card queue to convert and print.
bool CardEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                 unsigned page) {
  const StreamActivity activity(job);
  CardJob* card = JobData(job);
  if (card == nullptr || card->queue.Failed()) return false;
  card->last_page = page;
  ZeltoConfig& config = card->page;
  // PAPPL ends a page early when the job is canceled or its stream ends inside the page; a
  // part of a page is no card, and nothing of it goes to the printer.
  if (papplJobIsCanceled(job)) {
    FreeZeltoConfig(&config);
    return true;
  }
  if (card->rows_received < options->header.cupsHeight) {
    FreeZeltoConfig(&config);
    const std::string stall = StreamStall(job);
    if (!stall.empty()) {
      papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
      return Fail(job, stall + " inside page " + std::to_string(page) + " (after " +
                           std::to_string(card->rows_received) + " of its " +
                           std::to_string(options->header.cupsHeight) +
                           " rows); nothing of the page was printed.");
    }
    return Fail(job, "Page " + std::to_string(page) + " is cut off after " +
                         std::to_string(card->rows_received) + " of its " +
                         std::to_string(options->header.cupsHeight) +
                         " rows; nothing of it was printed.");
  }

  if (config.oemdev.dwDocPrintSide == kPrintBothSides && !card->back_follows) {
    // A front: whether a back follows is known at the next page or at the job's end.
    FreeZeltoConfig(&card->front);
    card->front = std::move(config);
    config = ZeltoConfig{};
    card->holding_front = true;
    return true;
  }

  const bool back = card->back_follows;
  card->back_follows = false;
  if (back) config.prop.side = kSideBack;
  card->queue.Add([job, device, card, back, side = TakePage(&config)] {
    PrnJob prn;
    if (!Convert(card, side.get(), &prn)) return Fail(job, "The card could not be converted.");
    if (!back) return PrintCards(job, device, *card, prn, nullptr);
    PrnJob front = std::move(card->converted_front);
    card->converted_front.clear();
    return PrintCards(job, device, *card, front, &prn);
  });
  return true;
}

// 'CardEndJob()' - Print a last front alone, let the card queue finish, ask the printer again,
// forget the job's data.
bool CardEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  std::unique_ptr<CardJob> card(JobData(job));
  papplJobSetData(job, nullptr);
  // Forgotten after the card is taken: until then a cancel leaves the card to this callback.
  const std::string stall = ForgetStream(job);
  bool ok = card != nullptr;
  // A stream ended between pages for sending nothing: the cards before it print, a held front
  // does not (its back may have been on the way).
  if (ok && !stall.empty() && !card->failed) {
    papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
    Fail(job, stall + " after page " + std::to_string(card->last_page) + ".");
    card->failed = true;
  }
  // PAPPL ends a raster job itself when a page header fails its own checks; the page after the
  // last one started is that page. (A canceled job is still processing here.)
  const bool aborted = papplJobGetState(job) == IPP_JSTATE_ABORTED;
  if (ok && aborted && !card->failed) {
    Fail(job, "Page " + std::to_string(card->started_page + 1) + " " + kRefusedHeader);
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  }
  if (ok && card->holding_front && stall.empty() && !papplJobIsCanceled(job))
    PrintHeldFrontAlone(job, device, card.get());
  if (ok) ok = card->queue.Finish();
  if (ok) CountPrinted(job, *card);

  pappl_printer_t* printer = papplJobGetPrinter(job);
  if (DeviceCanAnswer(printer)) AskPrinterStatus(printer, device);
  LeaveJobGate(job);
  return ok && stall.empty();
}

// 'CardPrintFile()' - A PRN job sent as it is: the self-test card, or a job made elsewhere.
bool CardPrintFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  if (EnterJobGate(job) == GateEntry::kCanceled) return false;
  const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LeaveJobGate(job);
    return Fail(job, "Unable to open the print file.");
  }
  // A PRN job is sent as it is, whatever its length; a file that cannot be read to its end
  // fails the job: it is never counted as printed.
  const CopyEnd end = CopyFile(fd, SIZE_MAX, [device](const uint8_t* data, size_t size) {
    return WriteAll(device, data, size);
  });
  close(fd);
  if (end == CopyEnd::kDone) papplDeviceFlush(device);
  LeaveJobGate(job);
  if (end == CopyEnd::kReadFailed) return Fail(job, "Unable to read the print file.");
  if (end != CopyEnd::kDone) return Fail(job, "Unable to send the card to the printer.");
  papplJobSetImpressions(job, 1);
  papplJobSetImpressionsCompleted(job, 1);
  return true;
}

// 'CardTestPage()' - The loaded ribbon's self-test card, as a job file of its own: PAPPL
// removes the file of a test page once it is printed, so the installed card is copied first.
const char* CardTestPage(pappl_printer_t* printer, char* buffer, size_t size) {
  const int32_t code = RibbonCode(DefaultRibbon(printer));
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const bool premium = data.quality_default == IPP_QUALITY_HIGH;

  const std::string path = g_self_test_directory + "/" + SelfTestFileName(code, premium);
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No self-test card at '%s'.", path.c_str());
    return nullptr;
  }
  // The card is copied whole: a read that fails or a file larger than a self-test card may be
  // leaves no test page rather than part of a card.
  const int out = papplCreateTempFile(buffer, size, "zelto-self-test", "prn");
  size_t copied = 0;
  const CopyEnd end =
      out < 0 ? CopyEnd::kWriteFailed
              : CopyFile(in, kSelfTestMax, [out, &copied](const uint8_t* card, size_t bytes) {
                  copied += bytes;
                  return WriteWhole(out, card, bytes);
                });
  bool ok = end == CopyEnd::kDone && copied > 0;
  close(in);
  if (out >= 0) ok = close(out) == 0 && ok;
  if (!ok) {
    const char* why = "the copy cannot be written";
    if (end == CopyEnd::kReadFailed) why = "it cannot be read";
    if (end == CopyEnd::kTooLarge) why = "it is larger than a self-test card may be";
    if (end == CopyEnd::kDone && copied == 0) why = "it is empty";
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to prepare the self-test card '%s': %s.",
                    path.c_str(), why);
    if (out >= 0) unlink(buffer);
    return nullptr;
  }
  return buffer;
}

// 'CardIdentify()' - The card printers have no light or sound to be driven; the request is
// logged, so that the administrator finds which printer was meant.
void CardIdentify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s",
                  message != nullptr ? message : "");
}

}  // namespace

// 'SetSelfTestDirectory()' - Where CardTestPage finds the prepared cards.
void SetSelfTestDirectory(const std::string& directory) {
  g_self_test_directory = directory;
}

// 'ReleaseCardJob()' - Free what the driver kept for a job that ended without its end-of-job
// callback (a failed page); its track texts are wiped with it. PAPPL announces a cancel as the
// job's end while the job's thread may still be in the driver's callbacks and on the device:
// such a job keeps its card and the printer until that thread ends it, and PAPPL announces its
// end again then. The cancel's and the thread's announcements may come at once.
void ReleaseCardJob(pappl_job_t* job) {
  if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) return;
  static std::mutex release_mutex;
  std::unique_ptr<CardJob> card;
  {
    std::lock_guard<std::mutex> lock(release_mutex);
    card.reset(JobData(job));
    papplJobSetData(job, nullptr);
  }
  LeaveJobGate(job);
}

// 'SetCardCallbacks()' - The card driver's callbacks.
void SetCardCallbacks(pappl_pr_driver_data_t* data) {
  data->printfile_cb = CardPrintFile;
  data->rstartjob_cb = CardStartJob;
  data->rstartpage_cb = CardStartPage;
  data->rwriteline_cb = CardWriteLine;
  data->rendpage_cb = CardEndPage;
  data->rendjob_cb = CardEndJob;
  data->status_cb = CardStatus;
  data->testpage_cb = CardTestPage;
  data->identify_cb = CardIdentify;
  data->delete_cb = CardDelete;
}
