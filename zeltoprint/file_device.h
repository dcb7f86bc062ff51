// file_device.h - The device schemes of the application: a "file" device whose job files never
// overwrite one another, and PAPPL's network and USB devices.
#pragma once

#include <pappl/pappl.h>

// Registers the device schemes; call it before any device is opened or listed.
void RegisterDeviceSchemes();

// Whether a printer's device can answer a status request: a file cannot.
bool DeviceCanAnswer(pappl_printer_t* printer);
