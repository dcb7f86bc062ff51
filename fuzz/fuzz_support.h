// fuzz_support.h - Small helpers shared by the fuzz entries: cutting the input into parts,
// test PPDs and in-memory files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The input left to take from.
struct Input {
  const uint8_t* data;
  size_t size;

  // Takes one byte (0 when the input is used up).
  uint8_t Byte();
  // Takes everything up to the next '\n' (or the end) and the '\n' itself.
  std::string Line();
  // Takes the rest.
  std::string Rest();
};

// Writes a test PPD made from the queue's PPD to a file of this process and returns its path.
// It carries the options named in the text "Keyword=Choice ..." (cut to what a PPD line can
// carry) with those defaults, so that the job settings see PPD defaults drawn from the input,
// and of the queue's constraints and translations only those about these options. The file of
// the same defaults is kept and handed out again; a path stays good until 64 PPDs of other
// defaults have been asked for since.
std::string WritePpd(const std::string& defaults);

// A file descriptor reading the bytes from their start (an anonymous in-memory file).
int MemoryFile(const std::string& bytes);

// Runs a filter's entry in-process as cupsd starts the program: job options as argument 5, the
// file's bytes named by argument 6, and PPD naming a PPD made from the defaults (WritePpd), or
// unset when the defaults are "-". Returns the entry's exit status, or -1 when the file could
// not be made.
int RunFilter(int (*entry)(int argc, char* argv[]), const std::string& options,
              const std::string& defaults, const std::string& file_bytes);

// Sends standard output to /dev/null once: the filters write printer data there.
void DiscardStandardOutput();

// Keeps file descriptor 3, the CUPS back channel, for the printer's replies, and lets a write
// to a printer that has hung up fail instead of raising SIGPIPE. Call it from
// LLVMFuzzerInitialize, before libFuzzer takes the lowest free descriptors for itself.
void ReserveBackChannel();

// Plays the printer for one filter run, as the backend passes data on: it takes everything the
// filter writes to standard output, answers the first status request there with the reply on
// the back channel, then hangs up. The filter drops what waits on the channel before each
// request, so the reply must come after the request, as from a real printer.
class Printer {
 public:
  explicit Printer(const std::string& reply);
  // Waits for the printer to read the filter's last output; standard output and the back
  // channel are /dev/null again.
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

 private:
  struct Line;
  Line* line_;
};

}  // namespace fuzz
