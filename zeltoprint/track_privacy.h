// track_privacy.h - The magnetic track texts of a job, kept out of every other user's reach.
//
// PAPPL 1.3 keeps every job attribute in the job, returns it to any user through
// Get-Job-Attributes and Get-Jobs, and keeps it in the job history. A track text is card data
// (a card number): as soon as a job is created its texts move into this process's memory and
// the job's attributes keep only a marker; the driver takes them out when it prints the job,
// and whatever a job that never printed left behind is wiped when the job ends.
#pragma once

#include <pappl/pappl.h>

#include <string>

// What stands in a job's track attribute once its text has been taken out.
inline constexpr char kTrackMarker[] = "(private)";

// The track texts of one job, in the order of kTrackAttributes ("" for none).
struct TrackTexts {
  std::string text[4];
  bool lost = false;      // the job's attributes carry the marker, but the texts are gone
  bool bad_type = false;  // a track attribute is not a single text
};

// The system's event callback: hides the texts of a new job, forgets those of an ended one.
void TrackPrivacyEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                       pappl_event_t event, void* data);

// Takes the job's track texts out of the private store (or, for a job the event did not see,
// out of its attributes, which are then hidden too).
TrackTexts TakeTrackTexts(pappl_job_t* job);

// Overwrites a text before its memory is given back.
void WipeText(std::string* text);
