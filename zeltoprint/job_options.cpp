// job_options.cpp - A card job's settings from its attributes and the printer's defaults.
#include "job_options.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "capabilities.h"

namespace {

// 'Supported()' - The values an option offers, for a message.
std::string Supported(const VendorOption& option) {
  if (option.keywords == nullptr)
    return std::to_string(option.lower) + " to " + std::to_string(option.upper) +
           (option.step > 1 ? " in steps of " + std::to_string(option.step) : "");
  std::string list;
  for (int i = 0; i < option.keyword_count; ++i) {
    if (i > 0) list += ", ";
    list += option.keywords[i].ipp;
  }
  return list;
}

}  // namespace

// 'CheckVendorValue()' - The core value of one attribute, or false with the reason.
bool CheckVendorValue(const VendorOption& option, ipp_attribute_t* attr, const char* source,
                      std::string* value, std::string* problem) {
  const ipp_tag_t tag = ippGetValueTag(attr);
  const std::string name = ippGetName(attr) != nullptr ? ippGetName(attr) : option.name;
  if (ippGetCount(attr) != 1) {
    *problem = std::string(source) + " " + name + " must have one value.";
    return false;
  }
  if (option.keywords != nullptr) {
    const char* given = (tag == IPP_TAG_KEYWORD || tag == IPP_TAG_NAME || tag == IPP_TAG_NAMELANG ||
                         tag == IPP_TAG_TEXT || tag == IPP_TAG_TEXTLANG)
                            ? ippGetString(attr, 0, nullptr)
                            : nullptr;
    const char* core = given != nullptr ? CoreValue(option, given) : nullptr;
    if (core == nullptr) {
      *problem = std::string(source) + " " + name + " '" + (given ? given : "?") +
                 "' is not supported; the printer offers " + Supported(option) + ".";
      return false;
    }
    *value = core;
    return true;
  }
  if (tag != IPP_TAG_INTEGER || !OffersNumber(option, ippGetInteger(attr, 0))) {
    const std::string given = tag == IPP_TAG_INTEGER ? std::to_string(ippGetInteger(attr, 0))
                                                     : std::string("a value that is no number");
    *problem = std::string(source) + " " + name + " " + given +
               " is not supported; the printer offers " + Supported(option) + ".";
    return false;
  }
  *value = std::to_string(ippGetInteger(attr, 0));
  return true;
}

// 'CardJobOptions::Value()' - The value of a keyword, or nullptr.
const char* CardJobOptions::Value(const char* keyword) const {
  // A lookup with find adds no empty entry for an unknown keyword; the pointer returned belongs to
  // the map and lasts only while that entry is unchanged.
  auto it = values.find(keyword);
  return it != values.end() ? it->second.c_str() : nullptr;
}

// 'ResolveCardJobOptions()' - Job value, else printer default, else driver default; checked.
bool ResolveCardJobOptions(pappl_job_t* job, const pappl_pr_options_t* options,
                           pappl_printer_t* printer, CardJobOptions* card, std::string* problem) {
  ipp_t* defaults = papplPrinterGetDriverAttributes(printer);
  bool ok = true;
  for (size_t i = 0; i < kVendorOptionCount && ok; ++i) {
    const VendorOption& option = kVendorOptions[i];
    std::string value;
    const std::string default_name = std::string(option.name) + "-default";
    if (ipp_attribute_t* attr = papplJobGetAttribute(job, option.name)) {
      ok = CheckVendorValue(option, attr, "The job's", &value, problem);
    } else if (ipp_attribute_t* printer_default =
                   ippFindAttribute(defaults, default_name.c_str(), IPP_TAG_ZERO)) {
      ok = CheckVendorValue(option, printer_default, "The printer's", &value, problem);
    } else if (option.keywords != nullptr) {
      value = CoreValue(option, option.default_value);
    } else {
      value = option.default_value;
    }
    if (ok) card->values[option.keyword] = value;
  }
  ippDelete(defaults);
  if (!ok) return false;

  // The standard attributes PAPPL has merged with the printer's defaults already.
  card->values["ZeltoSide"] = options->sides == PAPPL_SIDES_ONE_SIDED ? "Front" : "Both";
  card->values["ColorModel"] = options->print_quality == IPP_QUALITY_HIGH ? "Premium" : "Standard";
  return true;
}

// 'ResetUnofferedDefaults()' - Put the driver's default in place of every printer default of a
// vendor attribute that the printer does not offer, and log why.
//
// PAPPL 1.3.1 stores whatever value Set-Printer-Attributes or the web interface's defaults page
// is given for a vendor attribute; every job would then abort. The value is reset when the
// printer's state is saved, a moment after the change, so that one mistaken default stops no
// job (one that comes meanwhile is refused with the same reason). Not to be called with the
// printer's lock held, as in an event callback.
void ResetUnofferedDefaults(pappl_printer_t* printer) {
  ipp_t* defaults = papplPrinterGetDriverAttributes(printer);
  std::vector<cups_option_t> resets;
  for (size_t i = 0; i < kVendorOptionCount; ++i) {
    const VendorOption& option = kVendorOptions[i];
    const std::string default_name = std::string(option.name) + "-default";
    ipp_attribute_t* attr = ippFindAttribute(defaults, default_name.c_str(), IPP_TAG_ZERO);
    std::string value, problem;
    if (attr == nullptr || CheckVendorValue(option, attr, "The printer's", &value, &problem))
      continue;
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s It is reset to %s.", problem.c_str(),
                    option.default_value);
    resets.push_back({const_cast<char*>(option.name), const_cast<char*>(option.default_value)});
  }
  ippDelete(defaults);
  if (resets.empty()) return;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  // PAPPL 1.3.1 reads a number with strtol and takes it only if errno is not ERANGE, without
  // clearing errno first.
  errno = 0;
  papplPrinterSetDriverDefaults(printer, &data, static_cast<int>(resets.size()), resets.data());
}

// 'CheckOptionText()' - Whether a vendor option's value given as text (a command line's
// -o NAME=VALUE) is one the printer offers; false with the reason.
bool CheckOptionText(const char* name, const char* value, std::string* problem) {
  const VendorOption* option = FindVendorOption(name);
  if (option == nullptr) return true;
  bool offered = false;
  if (option->keywords != nullptr) {
    offered = CoreValue(*option, value) != nullptr;
  } else {
    char* end = nullptr;
    const long number = strtol(value, &end, 10);
    offered = *value != '\0' && *end == '\0' && number >= option->lower &&
              number <= option->upper && OffersNumber(*option, static_cast<int>(number));
  }
  if (!offered)
    *problem = std::string(name) + " '" + value + "' is not supported; the printer offers " +
               Supported(*option) + ".";
  return offered;
}
