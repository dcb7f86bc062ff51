// job_options.h - A card job's settings from its attributes and the printer's defaults.
//
// PAPPL 1.3 checks no vendor attribute's value and merges no printer default of one into the
// job's options: both are done here, before anything is printed.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <string>

// Every card setting of a job, as the core's keyword and value ("ZeltoRibbon" -> "KO").
struct CardJobOptions {
  std::map<std::string, std::string> values;

  // The value of a keyword, or nullptr: what the core's SettingValue asks for.
  const char* Value(const char* keyword) const;
};

struct VendorOption;

// The core value of a vendor attribute's value (from source, "The job's" or "The printer's"),
// or false with *problem naming the attribute and the value when the printer does not offer it.
bool CheckVendorValue(const VendorOption& option, ipp_attribute_t* attr, const char* source,
                      std::string* value, std::string* problem);

// Takes each vendor setting from the job, else from the printer's default, else from the
// driver's own default, and sides and print-quality from PAPPL's options. False with *problem
// set (a sentence naming the attribute and the value) when a value is not one the printer offers.
bool ResolveCardJobOptions(pappl_job_t* job, const pappl_pr_options_t* options,
                           pappl_printer_t* printer, CardJobOptions* card, std::string* problem);

// Resets each printer default of a vendor attribute that holds a value the printer does not
// offer to the driver's default, logging the attribute and the value.
void ResetUnofferedDefaults(pappl_printer_t* printer);

// Whether a vendor option's value given as text is one the printer offers (true for a name that
// is no vendor option); false with *problem naming the attribute and the value.
bool CheckOptionText(const char* name, const char* value, std::string* problem);
