// raster_probe.cpp - Keeps the raster that cupsd hands to rastertozelto, then runs the filter.
//
// In the end-to-end server this program stands in the ServerBin under the filter's name. It
// stores the raster stream and the job options in the emulator's directory (the path of
// DEVICE_URI) as raster-N.ras and options-N.txt, and then runs the real rastertozelto from
// $CUPS_SERVERBIN/zelto-real with the same arguments and the very same bytes on standard input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 'DirectoryOfUri()' - The probe's directory: the path of the device URI.
std::string DirectoryOfUri(const char* uri) {
  const char* colon = uri ? strchr(uri, ':') : nullptr;
  if (!colon) return "";
  std::string path = colon + 1;
  if (path.rfind("//", 0) == 0) path.erase(0, 2);
  return path;
}

// 'CopyAll()' - Copy everything from one descriptor to another; false on a read or write error.
bool CopyAll(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

}  // namespace

// 'main()' - Keep the raster and options the RIPs gave, then run rastertozelto.
int main(int argc, char* argv[]) {
  std::string dir = DirectoryOfUri(getenv("DEVICE_URI"));
  const char* serverbin = getenv("CUPS_SERVERBIN");
  if (argc != 6 || dir.empty() || !serverbin) {
    fputs("ERROR: raster probe: expects 5 arguments, DEVICE_URI and CUPS_SERVERBIN\n", stderr);
    return 1;
  }
  std::string job = argv[1];
  std::string raster = dir + "/raster-" + job + ".ras";
  int out = open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || !CopyAll(0, out) || close(out) != 0) {
    fprintf(stderr, "ERROR: raster probe: cannot keep the raster in %s\n", raster.c_str());
    return 1;
  }
  FILE* options = fopen((dir + "/options-" + job + ".txt").c_str(), "w");
  if (options) {
    fprintf(options, "%s\n", argv[5]);
    fclose(options);
  }

  int in = open(raster.c_str(), O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) {
    fprintf(stderr, "ERROR: raster probe: cannot reopen %s\n", raster.c_str());
    return 1;
  }
  close(in);
  std::string filter = std::string(serverbin) + "/zelto-real/rastertozelto";
  execv(filter.c_str(), argv);
  fprintf(stderr, "ERROR: raster probe: cannot run %s\n", filter.c_str());
  return 1;
}
