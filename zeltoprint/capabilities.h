// capabilities.h - What the card printer offers over IPP, as data.
//
// One card media, one resolution, one raster type; the driver's own settings as vendor
// attributes, each with the keyword and value the card job settings of the core know it by.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

// The card at 300 dpi: 648 x 1016 pixels. PAPPL turns the size into pixels by truncating, so the
// card is a hair larger than 54.86 x 86.02 mm (which would give 647 x 1015).
inline constexpr char kCardMedia[] = "om_card_54.87x86.03mm";
inline constexpr int kCardResolution = 300;
inline constexpr char kPrnFormat[] = "application/vnd.zelto-prn";

// One value of a keyword vendor attribute and the core's value for it.
struct VendorKeyword {
  const char* ipp;   // the IPP keyword, "ko"
  const char* core;  // the card setting's value, "KO"
};

// A vendor attribute of the driver: a keyword list or an integer range, with its default.
struct VendorOption {
  const char* name;               // IPP attribute, "zelto-ribbon"
  const char* keyword;            // the card setting it gives, "ZeltoRibbon"
  const VendorKeyword* keywords;  // nullptr for a range
  int keyword_count;
  int lower, upper;           // the range of an integer option
  int step;                   // its values are lower, lower + step, ... upper (the PPD's choices)
  const char* default_value;  // IPP value of the default, "ymcko" or "50"
};

extern const VendorOption kVendorOptions[];
extern const size_t kVendorOptionCount;

// The per-job magnetic track texts: text attributes of the job only, in the order of the
// core's track fields (tracks 1, 2, 3, JIS).
inline constexpr const char* kTrackAttributes[4] = {"zelto-track-1", "zelto-track-2",
                                                    "zelto-track-3", "zelto-jis-track"};

// The vendor option of an attribute name, or nullptr.
const VendorOption* FindVendorOption(const char* name);
// The vendor option that gives a card setting keyword, or nullptr.
const VendorOption* FindVendorOptionForKeyword(const char* keyword);
// The core value of a keyword option's IPP value, or nullptr when it offers no such value.
const char* CoreValue(const VendorOption& option, const char* ipp_value);
// Whether an integer option offers the value: in its range and on its steps.
bool OffersNumber(const VendorOption& option, int value);
// The IPP keyword of a core value (for printer defaults that follow the printer), or nullptr.
const char* IppValue(const VendorOption& option, const char* core_value);

// The core value of the ribbon the printer is set for (its zelto-ribbon-default), or nullptr.
const char* DefaultRibbon(pappl_printer_t* printer);

// Fills the driver data of the zelto_card driver and creates its vendor attributes.
void FillCardDriverData(pappl_pr_driver_data_t* data, ipp_t** attributes);
