// zelto_emulator.cpp - A CUPS backend that plays the card printer for the end-to-end tests.
//
// It takes the job's bytes the way the printer takes them: PRN page jobs are checked with the
// PRN reader and kept, and every 11-byte status request is answered on the back channel with the
// reply configured in the emulator's directory. The directory is the path of the device URI
// ("zeltoemu:/path/to/dir"). For job N it leaves:
//   job-N.bin  every byte received, as received;
//   job-N.prn  the PRN page jobs alone, back to back;
//   job-N.log  one line per item of the stream ("status-request answered", "prn-job ok ...").
// The reply comes from the file "reply" of the directory, read at each request, with lines
// "name value" for ribbon_info, capacity, remaining, media, cover and errors (numbers in C
// notation); missing names keep the reply of a full YMCKO ribbon of the Standard model, ready.
// "silent 1" makes a printer that takes the requests and never answers.
#include <cups/backend.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "prn_reader.h"
#include "status_reply.h"

namespace {
// No card side comes near this; a larger length is a broken stream, not a job to wait for.
constexpr uint32_t kMaxJobBytes = 64u << 20;

struct Emulator {
  std::string dir;
  FILE* raw = nullptr;
  FILE* prn = nullptr;
  FILE* log = nullptr;
  std::vector<uint8_t> pending;  // received bytes not yet taken as a whole item
  size_t offset = 0;             // of pending[0] in the job's stream
  bool broken = false;           // the stream stopped making sense; the rest is only kept

  // 'TakeItems()' - Take every complete request and page job at the front of the pending bytes.
  void TakeItems() {
    size_t used = 0;
    while (!broken && pending.size() - used >= 2) {
      const uint8_t* item = pending.data() + used;
      size_t left = pending.size() - used;
      if (item[0] == kStatusRequest[0] && item[1] == kStatusRequest[1]) {
        if (left < sizeof(kStatusRequest)) break;
        if (memcmp(item, kStatusRequest, sizeof(kStatusRequest)) != 0) {
          Broken(offset + used, "unknown request");
          break;
        }
        AnswerStatus();
        used += sizeof(kStatusRequest);
      } else if (item[0] == kPrnMagic0 && item[1] == kPrnMagic1) {
        if (left < kPrnTotalLengthAt + 4) break;
        uint32_t length = emu::PrnJobLength(item);
        if (length < kPrnHeaderSize || length > kMaxJobBytes) {
          Broken(offset + used, "page job length " + std::to_string(length));
          break;
        }
        if (left < length) break;
        CheckPageJob(item, length, offset + used);
        used += length;
      } else {
        Broken(offset + used, "bytes that are neither a request nor a page job");
        break;
      }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
    offset += used;
  }

  // 'AnswerStatus()' - Send the configured status reply on the back channel.
  void AnswerStatus() {
    emu::Reply configured = emu::ReadReply(dir);
    if (configured.silent) {
      fprintf(log, "status-request ignored\n");
      return;
    }
    std::vector<uint8_t> reply = emu::ReplyBytes(configured);
    ssize_t sent =
        cupsBackChannelWrite(reinterpret_cast<const char*>(reply.data()), reply.size(), 5.0);
    fprintf(log, "status-request %s\n",
            sent == static_cast<ssize_t>(reply.size()) ? "answered" : "unanswered");
    fprintf(stderr, "DEBUG: zeltoemu: status request, reply of %d bytes sent\n",
            static_cast<int>(sent));
  }

  // 'CheckPageJob()' - Check one page job with the PRN reader and keep it.
  void CheckPageJob(const uint8_t* data, uint32_t length, size_t at) {
    PrnJob job{};
    PrnError error;
    if (!emu::CheckPrnJob(data, length, &job, &error)) {
      fprintf(log, "prn-job offset=%zu bad at=%zu reason=%s\n", at, at + error.offset,
              error.reason.c_str());
      fprintf(stderr, "ERROR: zeltoemu: page job at byte %zu is broken at byte %zu: %s\n", at,
              at + error.offset, error.reason.c_str());
      broken = true;
      return;
    }
    fwrite(data, 1, length, prn);
    fprintf(log, "prn-job offset=%zu ok length=%u flags=0x%02x panels=0x%03x rows=%u columns=%u\n",
            at, length, job.job_flags, job.panel_mask, job.rows, job.columns);
    fprintf(stderr, "INFO: zeltoemu: card side of %u bytes received\n", length);
  }

  // 'Broken()' - Note a stream the emulator cannot read on, in its log and on the job's messages.
  void Broken(size_t at, const std::string& reason) {
    fprintf(log, "stream offset=%zu bad reason=%s\n", at, reason.c_str());
    fprintf(stderr, "ERROR: zeltoemu: %s at byte %zu\n", reason.c_str(), at);
    broken = true;
  }
};

}  // namespace

// 'main()' - Run as a CUPS backend: list the device, or take one job's stream and log what it held.
int main(int argc, char* argv[]) {
  // Device discovery: cupsd and lpinfo run backends without arguments.
  if (argc == 1) {
    puts("direct zeltoemu \"Zelto Card Printer Emulator\" \"Zelto card printer emulator\"");
    return CUPS_BACKEND_OK;
  }
  if (argc != 6 && argc != 7) {
    fputs("Usage: zeltoemu job-id user title copies options [file]\n", stderr);
    return CUPS_BACKEND_FAILED;
  }

  Emulator emulator;
  emulator.dir = emu::DirectoryOfUri(getenv("DEVICE_URI"));
  if (emulator.dir.empty()) {
    fputs("ERROR: zeltoemu: no directory in DEVICE_URI\n", stderr);
    return CUPS_BACKEND_FAILED;
  }
  int fd = 0;
  if (argc == 7 && (fd = open(argv[6], O_RDONLY)) < 0) {
    fprintf(stderr, "ERROR: zeltoemu: cannot open %s\n", argv[6]);
    return CUPS_BACKEND_FAILED;
  }
  std::string base = emulator.dir + "/job-" + argv[1];
  emulator.raw = fopen((base + ".bin").c_str(), "ab");
  emulator.prn = fopen((base + ".prn").c_str(), "ab");
  emulator.log = fopen((base + ".log").c_str(), "a");
  if (!emulator.raw || !emulator.prn || !emulator.log) {
    fprintf(stderr, "ERROR: zeltoemu: cannot write in %s\n", emulator.dir.c_str());
    return CUPS_BACKEND_FAILED;
  }
  setvbuf(emulator.log, nullptr, _IOLBF, 0);

  // Take the stream as it comes: a command filter waits for each reply before it goes on.
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    fwrite(chunk.data(), 1, static_cast<size_t>(got), emulator.raw);
    emulator.pending.insert(emulator.pending.end(), chunk.begin(), chunk.begin() + got);
    emulator.TakeItems();
  }
  if (!emulator.broken && !emulator.pending.empty()) {
    emulator.Broken(emulator.offset, "stream ends inside an item");
  }
  fprintf(emulator.log, "end bytes=%zu %s\n", emulator.offset + emulator.pending.size(),
          emulator.broken ? "broken" : "ok");
  fclose(emulator.raw);
  fclose(emulator.prn);
  fclose(emulator.log);
  if (fd != 0) close(fd);
  return emulator.broken ? CUPS_BACKEND_FAILED : CUPS_BACKEND_OK;
}
