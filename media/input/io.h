// IO: an input front end over the platform's input devices. It lists the attached keyboards,
// mice and joysticks and makes device objects of five kinds, each its own interface, that a
// caller acquires and reads directly (no Input queue in between).
#pragma once

#include "framework/core/class_factory.h"
#include "framework/platform/os_service.h"

namespace platform {
struct SyncEvent;
}

// The class id is also the id of its interface.
inline constexpr GUID CLSID_IO = om_guid("FFCD08A6-5790-11D2-AD47-00600856CC1B");
inline constexpr GUID IID_IIO = CLSID_IO;

// The five device kinds, by the interface id that CreateDevice is asked for.
inline constexpr GUID IID_IIOKeyboardState = om_guid("FFCD08A3-5790-11D2-AD47-00600856CC1B");
inline constexpr GUID IID_IIOBufferedKeyboard = om_guid("FFCD08A4-5790-11D2-AD47-00600856CC1B");
inline constexpr GUID IID_IIOMouseState = om_guid("6D8E1981-6EB9-11D2-AD47-00600856CC1B");
inline constexpr GUID IID_IIOBufferedMouse = om_guid("FFCD08A7-5790-11D2-AD47-00600856CC1B");
inline constexpr GUID IID_IIOJoystick = om_guid("E2941F21-6EC0-11D2-AD47-00600856CC1B");

// Device types of the table (the platform input layer's own numbers).
inline constexpr uint32_t kIODeviceMouse = 2;
inline constexpr uint32_t kIODeviceKeyboard = 3;
inline constexpr uint32_t kIODeviceJoystick = 4;
// Entries the table holds at most; devices found beyond them are left out.
inline constexpr uint32_t kIOMaxDevices = 64;
// CreateDevice's index for "the first device of the kind's type".
inline constexpr uint32_t kIOFirstDevice = 0xFFFFFFFFu;
// Events the buffered kinds keep between reads.
inline constexpr uint32_t kIODeviceBufferSize = 1024;
// A key state byte (and a mouse button byte) is down while this bit is set.
inline constexpr uint8_t kIOKeyDown = 0x80;

// One device of the table.
struct IODeviceEntry {
    uint32_t type; // kIODeviceKeyboard, kIODeviceMouse or kIODeviceJoystick
    GUID device;   // the instance id the device was enumerated with
    uint32_t flag; // 1 while the device is attached, 0 once it is gone
};

// One buffered event: the object offset (keyboard: the scan code; mouse: 0 X, 4 Y, 8 wheel,
// 12-15 buttons), the data (key and button: bit 7 set when pressed; motion: the signed
// relative count), the millisecond time stamp and the sequence number shared by all devices.
struct IOInputRecord {
    uint32_t object;
    uint32_t data;
    uint32_t time;
    uint32_t sequence;
};

// The mouse's state: motion since the previous read and the buttons folded into bits 0-3
// (bit n set while button n is down).
struct IOMouseState {
    int32_t x, y, wheel;
    uint32_t buttons;
};

// A joystick's state: axes in the range the platform reports (-32768..32767 unless set
// otherwise), hats in hundredths of a degree (0xFFFFFFFF centred), buttons folded into bits
// 0-31.
struct IOJoystickState {
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t hats[4];
    uint32_t buttons;
};

struct IIO : IUnknown {
    // Creates the platform's input object for the program instance and lists the attached
    // keyboards, then mice, then joysticks (at most kIOMaxDevices); the window is the one
    // the devices cooperate with. Again, it lists the devices anew. The input object's
    // failure when it cannot be made.
    virtual OmResult Init(OmInstanceHandle instance, OmWindowHandle window) = 0;
    // Devices in the table.
    virtual uint32_t GetDeviceCount() = 0;
    // The entry at the index with its flag brought up to date. OM_E_FAIL outside the table.
    virtual OmResult GetDeviceEntry(uint32_t index, IODeviceEntry* out) = 0;
    // The scan code of the key that gives this key code (the lowest when several do); 0 when
    // no key gives it.
    virtual uint32_t ScanCodeOfKeyCode(uint32_t key_code) = 0;
    // A device object of the kind named by `iid` (the five ids above) over table entry
    // `index` (kIOFirstDevice: the first of the kind's type), set up and acquired, with the
    // caller's reference in *out. An unknown id: "unknown Interface" is reported and
    // OM_E_NOINTERFACE returned; OM_E_FAIL before Init, for an index outside the table or of
    // another type, or when the platform refuses the device; a device that cannot be
    // acquired: "can't acquire device" is reported, OM_E_FAIL; no memory: "new failed" is
    // reported, OM_E_OUTOFMEMORY. Reports go to the message log.
    virtual OmResult CreateDevice(const GUID& iid, uint32_t index, void** out) = 0;
};

// What every device kind begins with.
struct IIODevice : IUnknown {
    // Acquires the device again (reads acquire it by themselves after a loss). OM_E_FAIL,
    // with "can't acquire device" reported, when the platform refuses.
    virtual OmResult Acquire() = 0;
    // Stops reading the device and forgets what it buffered. 0.
    virtual OmResult Unacquire() = 0;
};

struct IIOKeyboardState : IIODevice {
    // The 256 key state bytes by scan code, read as a whole. OM_E_FAIL (all zero) when the
    // device cannot be read.
    virtual OmResult GetState(uint8_t keys[256]) = 0;
    // 1 while the key that gives this key code is down, else 0.
    virtual uint32_t IsKeyDown(uint32_t key_code) = 0;
};

// The buffered keyboard and mouse.
struct IIOBufferedDevice : IIODevice {
    // The auto-reset event set whenever input for the device arrives; it lives as long as
    // the device object.
    virtual platform::SyncEvent* GetEvent() = 0;
    // Moves up to *count of the oldest buffered events into `records` and stores how many in
    // *count. A device that lost its acquisition is acquired again and gives none this time
    // (0); OM_E_FAIL (none) for other read failures.
    virtual OmResult Read(IOInputRecord* records, uint32_t* count) = 0;
};

struct IIOBufferedKeyboard : IIOBufferedDevice {};
struct IIOBufferedMouse : IIOBufferedDevice {};

struct IIOMouseState : IIODevice {
    // OM_E_FAIL (all zero) when the device cannot be read.
    virtual OmResult GetState(IOMouseState* out) = 0;
};

struct IIOJoystick : IIODevice {
    // Polls the joystick and reads its state. OM_E_FAIL (all zero) when it cannot be read.
    virtual OmResult GetState(IOJoystickState* out) = 0;
};

OM_DECLARE_MODULE(IO);
