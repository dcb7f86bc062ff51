// emulated_device.cpp - The "zeltoemu" device scheme of the test build: a card printer in this
// process, as the emulator backend of the CUPS tests plays one.
//
// The device URI names a directory ("zeltoemu:///path/to/dir"). Every PRN page job written to
// the device is checked with the PRN reader and appended to cards.prn; every status request is
// answered with the reply configured in the file "reply" of the directory (read at each
// request: lines "name value" for ribbon_info, capacity, remaining, media, cover, errors, and
// "silent 1" for a printer that does not answer). The file "log" gets one line per item.
#include <pappl/pappl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "emulated_printer.h"
#include "prn_reader.h"
#include "status_reply.h"

namespace {

// How long a silent printer keeps a reader waiting, as a device's read would time out.
constexpr std::chrono::milliseconds kSilentWait(300);
// No card side comes near this; a larger length is a broken stream.
constexpr uint32_t kMaxJobBytes = 64u << 20;

struct Emulator {
  std::string dir;
  std::vector<uint8_t> pending;  // written bytes not yet taken as a whole item
  std::vector<uint8_t> answer;   // the reply waiting to be read
  bool broken = false;
};

// 'Log()' - Append a line to the emulator's log.
void Log(const Emulator& emulator, const std::string& line) {
  if (FILE* log = fopen((emulator.dir + "/log").c_str(), "a")) {
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
  }
}

// 'Append()' - Append bytes to one of the emulator's files.
void Append(const Emulator& emulator, const char* name, const uint8_t* data, size_t size) {
  if (FILE* file = fopen((emulator.dir + "/" + name).c_str(), "ab")) {
    fwrite(data, 1, size, file);
    fclose(file);
  }
}

// 'Answer()' - The 20-byte status reply, little-endian like the printer's.
void Answer(Emulator* emulator) {
  const emu::Reply reply = emu::ReadReply(emulator->dir);
  if (reply.silent) {
    Log(*emulator, "status-request unanswered");
    return;
  }
  emulator->answer = emu::ReplyBytes(reply);
  Log(*emulator, "status-request answered");
}

// 'TakeItems()' - Take every complete request and page job at the front of the pending bytes.
void TakeItems(Emulator* emulator) {
  std::vector<uint8_t>& pending = emulator->pending;
  size_t used = 0;
  while (!emulator->broken && pending.size() - used >= 8) {
    const uint8_t* item = pending.data() + used;
    const size_t left = pending.size() - used;
    if (item[0] == kStatusRequest[0] && item[1] == kStatusRequest[1]) {
      if (left < kStatusRequestSize) break;
      if (memcmp(item, kStatusRequest, kStatusRequestSize) != 0) {
        emulator->broken = true;
        Log(*emulator, "stream bad reason=unknown request");
        break;
      }
      Answer(emulator);
      used += kStatusRequestSize;
    } else if (item[0] == kPrnMagic0 && item[1] == kPrnMagic1) {
      const uint32_t length = emu::PrnJobLength(item);  // the 8 bytes at hand cover it
      if (length < kPrnHeaderSize || length > kMaxJobBytes) {
        emulator->broken = true;
        Log(*emulator, "stream bad reason=page job length " + std::to_string(length));
        break;
      }
      if (left < length) break;
      PrnJob job{};
      PrnError error;
      if (!emu::CheckPrnJob(item, length, &job, &error)) {
        emulator->broken = true;
        Log(*emulator, "prn-job bad reason=" + error.reason);
        break;
      }
      Append(*emulator, "cards.prn", item, length);
      Log(*emulator, "prn-job ok length=" + std::to_string(length));
      used += length;
    } else {
      emulator->broken = true;
      Log(*emulator, "stream bad reason=bytes that are neither a request nor a page job");
      break;
    }
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
}

// 'Of()' - The emulator of a PAPPL device.
Emulator* Of(pappl_device_t* device) {
  return static_cast<Emulator*>(papplDeviceGetData(device));
}

// 'ListDevices()' - Find no devices: the tests name theirs.
bool ListDevices(pappl_device_cb_t, void*, pappl_deverror_cb_t, void*) {
  return false;  // nothing to find: the tests name their devices
}

// 'OpenDevice()' - Open an emulated device on the directory of its URI.
bool OpenDevice(pappl_device_t* device, const char* uri, const char*) {
  const char* path = strchr(uri, ':');
  if (path == nullptr) return false;
  auto* emulator = new Emulator;
  emulator->dir = emu::DirectoryOfUri(uri);
  papplDeviceSetData(device, emulator);
  Log(*emulator, "open");
  return true;
}

// 'CloseDevice()' - Close an emulated device; a stream cut inside an item is logged as bad.
void CloseDevice(pappl_device_t* device) {
  Emulator* emulator = Of(device);
  if (!emulator->pending.empty() && !emulator->broken)
    Log(*emulator, "stream bad reason=stream ends inside an item");
  Log(*emulator, "close");
  delete emulator;
}

// 'ReadDevice()' - Hand PAPPL the pending answer, or nothing after a silent wait.
ssize_t ReadDevice(pappl_device_t* device, void* buffer, size_t bytes) {
  Emulator* emulator = Of(device);
  if (emulator->answer.empty()) {
    std::this_thread::sleep_for(kSilentWait);
    return 0;
  }
  const size_t size = std::min(bytes, emulator->answer.size());
  memcpy(buffer, emulator->answer.data(), size);
  emulator->answer.clear();
  return static_cast<ssize_t>(size);
}

// 'WriteDevice()' - Keep what PAPPL sends and take every complete request and page job.
ssize_t WriteDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
  Emulator* emulator = Of(device);
  const auto* data = static_cast<const uint8_t*>(buffer);
  Append(*emulator, "received.bin", data, bytes);
  emulator->pending.insert(emulator->pending.end(), data, data + bytes);
  TakeItems(emulator);
  return static_cast<ssize_t>(bytes);
}

// 'DeviceStatus()' - The device's state: nothing to report.
pappl_preason_t DeviceStatus(pappl_device_t*) {
  return PAPPL_PREASON_NONE;
}

// 'DeviceId()' - The emulator's IEEE 1284 device ID.
char* DeviceId(pappl_device_t*, char* buffer, size_t size) {
  papplCopyString(buffer, "MFG:Zelto;MDL:Card Printer Emulator;", size);
  return buffer;
}

// Registered before main runs, so that the printers of the state file find their devices.
struct RegisterScheme {
  // 'RegisterScheme()' - Register the zeltoemu scheme with PAPPL.
  RegisterScheme() {
    papplDeviceAddScheme("zeltoemu", PAPPL_DEVTYPE_CUSTOM_LOCAL, ListDevices, OpenDevice,
                         CloseDevice, ReadDevice, WriteDevice, DeviceStatus, DeviceId);
  }
} g_register_scheme;

}  // namespace
