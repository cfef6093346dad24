// The device objects of IO: the five kinds, made over a platform device that IO names.
#pragma once

#include "media/input/io.h"
#include "platform/input/dinput.h"

// What IO reports, word for word, to the message log.
inline constexpr char kIOUnknownInterfaceText[] = "unknown Interface";
inline constexpr char kIOCantAcquireText[] = "can't acquire device\n";
inline constexpr char kIONewFailedText[] = "new failed";

// Writes the text to the message log as a warning.
void IOReport(const char* text);

// The device type a kind's interface id reads; false for an id that names no kind.
bool IODeviceTypeOfKind(const GUID& iid, uint32_t* type);

// Makes the device object of the kind `iid` over the device `instance` of `input`: data
// format, cooperative level non-exclusive + background at `window`, for the buffered kinds a
// buffer and an auto-reset event for data notification, then acquires it. `scan_codes` is
// the key code to scan code table the keyboard state kind asks by. Results and reports as
// IIO::CreateDevice gives them for a known id.
OmResult IOMakeDevice(const GUID& iid, platform::IDirectInput7* input,
                      const platform::GUID& instance, OmWindowHandle window,
                      const uint8_t scan_codes[256], void** out);
