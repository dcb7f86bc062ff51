// track_privacy.h - The magnetic track texts of a job, kept out of every other user's reach.
//
// PAPPL 1.3 keeps every job attribute in the job, returns it to any user through
// Get-Job-Attributes and Get-Jobs, and keeps it in the job history. A track text is card data
// (a card number): it leaves the request before the job is made (the job's attributes only
// ever hold a marker) and is kept in this process's memory; the driver takes it out when it
// prints the job, and whatever a job that never printed left behind is wiped when the job ends.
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

// Takes the track texts out of a Print-Job or Create-Job request, leaving the marker, and
// keeps them for the job PAPPL makes of it. Called from the authorization callback, which
// PAPPL runs before it makes the job: the texts are never in a job's attributes.
void StowRequestTracks(pappl_client_t* client);

// The system's event callback: hides the texts of a new job, forgets those of an ended one.
void TrackPrivacyEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                       pappl_event_t event, void* data);

// Takes the job's track texts out of the private store (or, for a job the event did not see,
// out of its attributes, which are then hidden too).
TrackTexts TakeTrackTexts(pappl_job_t* job);

// Overwrites a text before its memory is given back.
void WipeText(std::string* text);
