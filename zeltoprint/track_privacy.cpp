// track_privacy.cpp - The magnetic track texts of a job, kept out of every other user's reach.
#include "track_privacy.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "capabilities.h"

namespace {

// A job by printer and job id: both are unique while the job exists.
using JobKey = std::pair<int, int>;

std::mutex g_store_mutex;
std::map<JobKey, TrackTexts> g_store;

// 'KeyOf()' - The store's key of a job.
JobKey KeyOf(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

// The texts a request brought, waiting in the client's thread for the job PAPPL makes of the
// request next in that thread (its creation event comes from there); wiped if none comes.
struct PendingTracks {
  TrackTexts texts;
  bool waiting = false;

  // 'Clear()' - Wipe and forget the texts.
  void Clear() {
    for (std::string& text : texts.text) WipeText(&text);
    texts = TrackTexts{};
    waiting = false;
  }
  // '~PendingTracks()' - Wipe what a client's thread leaves.
  ~PendingTracks() { Clear(); }
};

thread_local PendingTracks t_pending;

// 'HideTracks()' - Move the track texts out of attributes, leaving the marker.
//
// The value is replaced where it stands. An existing value is changed in place, so the ipp_t
// argument of ippSetString is not touched (it only has to be there).
TrackTexts HideTracks(const std::function<ipp_attribute_t*(const char*)>& find) {
  static ipp_t* const anchor = ippNew();
  TrackTexts texts;
  for (int i = 0; i < 4; ++i) {
    ipp_attribute_t* attr = find(kTrackAttributes[i]);
    if (attr == nullptr) continue;
    const ipp_tag_t tag = ippGetValueTag(attr);
    const int count = ippGetCount(attr);
    if ((tag != IPP_TAG_TEXT && tag != IPP_TAG_TEXTLANG && tag != IPP_TAG_NAME &&
         tag != IPP_TAG_NAMELANG && tag != IPP_TAG_KEYWORD) ||
        count != 1) {
      texts.bad_type = true;
    } else {
      const char* value = ippGetString(attr, 0, nullptr);
      texts.text[i] = value != nullptr ? value : "";
    }
    for (int v = 0;
         v < count && (tag == IPP_TAG_TEXT || tag == IPP_TAG_TEXTLANG || tag == IPP_TAG_NAME ||
                       tag == IPP_TAG_NAMELANG || tag == IPP_TAG_KEYWORD);
         ++v)
      ippSetString(anchor, &attr, v, kTrackMarker);
  }
  return texts;
}

// 'HideJobTracks()' - Move a job's track texts out of its attributes.
TrackTexts HideJobTracks(pappl_job_t* job) {
  return HideTracks([job](const char* name) { return papplJobGetAttribute(job, name); });
}

// 'HasTrackAttribute()' - Whether the job still carries any of the track attributes.
bool HasTrackAttribute(pappl_job_t* job) {
  for (const char* name : kTrackAttributes) {
    if (papplJobGetAttribute(job, name) != nullptr) return true;
  }
  return false;
}

}  // namespace

// 'WipeText()' - Overwrite a text's bytes, then empty it.
void WipeText(std::string* text) {
  volatile char* bytes = text->data();
  for (size_t i = 0; i < text->size(); ++i) bytes[i] = 0;
  text->clear();
}

// 'StowRequestTracks()' - Take the track texts out of a request before PAPPL sees them.
void StowRequestTracks(pappl_client_t* client) {
  t_pending.Clear();
  const ipp_op_t op = papplClientGetOperation(client);
  ipp_t* request = papplClientGetRequest(client);
  if (request == nullptr || (op != IPP_OP_PRINT_JOB && op != IPP_OP_CREATE_JOB)) return;
  bool any = false;
  for (const char* name : kTrackAttributes)
    any = any || ippFindAttribute(request, name, IPP_TAG_ZERO) != nullptr;
  if (!any) return;
  t_pending.texts = HideTracks(
      [request](const char* name) { return ippFindAttribute(request, name, IPP_TAG_ZERO); });
  t_pending.waiting = true;
}

// 'TrackPrivacyEvent()' - Keep a new job's texts; forget those of an ended job.
//
// A job made from a request whose texts were stowed gets them from its thread; one made
// another way (the domain socket, which asks no authorization) has them hidden here.
void TrackPrivacyEvent(pappl_system_t*, pappl_printer_t*, pappl_job_t* job, pappl_event_t event,
                       void*) {
  if (job == nullptr) return;
  if (event & PAPPL_EVENT_JOB_CREATED) {
    TrackTexts texts;
    if (t_pending.waiting) {
      texts = std::move(t_pending.texts);
      t_pending.Clear();
    } else if (HasTrackAttribute(job)) {
      texts = HideJobTracks(job);
    } else {
      return;
    }
    std::lock_guard<std::mutex> lock(g_store_mutex);
    g_store[KeyOf(job)] = std::move(texts);
  } else if (event & PAPPL_EVENT_JOB_COMPLETED) {
    std::lock_guard<std::mutex> lock(g_store_mutex);
    auto it = g_store.find(KeyOf(job));
    if (it == g_store.end()) return;
    for (std::string& text : it->second.text) WipeText(&text);
    g_store.erase(it);
  }
}

// 'TakeTrackTexts()' - The job's texts from the store, which keeps them no longer.
TrackTexts TakeTrackTexts(pappl_job_t* job) {
  {
    std::lock_guard<std::mutex> lock(g_store_mutex);
    auto it = g_store.find(KeyOf(job));
    if (it != g_store.end()) {
      TrackTexts texts = std::move(it->second);
      g_store.erase(it);
      return texts;
    }
  }
  // A job that carries the marker but has no texts here lost them (the process that took them
  // ended); anything else was never seen by the event and is hidden now.
  TrackTexts texts;
  for (const char* name : kTrackAttributes) {
    ipp_attribute_t* attr = papplJobGetAttribute(job, name);
    const char* value = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
    if (value != nullptr && strcmp(value, kTrackMarker) == 0) texts.lost = true;
  }
  if (texts.lost || !HasTrackAttribute(job)) return texts;
  return HideJobTracks(job);
}
