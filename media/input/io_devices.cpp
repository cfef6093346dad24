// IO's device objects: a keyboard and a mouse read by state or buffered, and a joystick read
// by state. Every kind reads beside the program's own input driver (non-exclusive) and keeps
// reading while the window is in the background.
#include "media/input/io_devices.h"

#include "framework/platform/debug_message.h"
#include "platform/os/sync_event.h"

#include <algorithm>
#include <cstring>

namespace {

namespace di = platform;

constexpr uint32_t cooperative_level = di::DISCL_NONEXCLUSIVE | di::DISCL_BACKGROUND;

// Both codes mean the device only needs acquiring again, so reads re-acquire instead of failing
// outright.
bool read_was_lost(int32_t r) {
    return r == di::DIERR_INPUTLOST || r == di::DIERR_NOTACQUIRED;
}

// The part every kind shares: the platform device, its set-up and acquisition.
template <class Derived, class Interface>
class IODeviceObject : public OmObject<Derived, Interface> {
public:
    using KindInterface = Interface;

    // Unacquires before releasing. device_ is still null when make fails before open, and then
    // this is skipped.
    ~IODeviceObject() {
        if (!device_) return;
        device_->Unacquire();
        device_->Release();
    }

    // Only the kind's own id is listed, through the kind_iid each concrete class declares.
    OmResult QueryInterface(const GUID& iid, void** out) override {
        return om_query_interface(iid, out, {{&Derived::kind_iid, static_cast<Interface*>(this)}});
    }

    OmResult Acquire() override {
        if (device_->Acquire() >= 0) return OM_S_OK;
        IOReport(kIOCantAcquireText);
        return OM_E_FAIL;
    }

    OmResult Unacquire() override {
        device_->Unacquire();
        return OM_S_OK;
    }

    // Takes over the caller's reference on the device and sets it up; OM_E_FAIL when the
    // platform refuses a step, OM_E_OUTOFMEMORY when the event cannot be made.
    OmResult open(di::IDirectInputDevice7* device, OmWindowHandle window) {
        // Stored before any step can fail, so a failed set-up still reaches the destructor's
        // release.
        device_ = device;
        if (device_->SetDataFormat(&Derived::format()) < 0 ||
            device_->SetCooperativeLevel(window, cooperative_level) < 0)
            return OM_E_FAIL;
        // Called through Derived, so buffered kinds run their own open_buffer while state kinds
        // get the no-op below.
        return static_cast<Derived*>(this)->open_buffer();
    }

    OmResult open_buffer() { return OM_S_OK; }

protected:
    // A state read; after a loss the device is acquired again and read once more.
    OmResult read_state(uint32_t size, void* data) {
        // Retries once after re-acquiring a lost device. Otherwise a failure zeroes the buffer, so
        // every key and button reads as up.
        int32_t r = device_->GetDeviceState(size, data);
        if (read_was_lost(r) && device_->Acquire() >= 0) r = device_->GetDeviceState(size, data);
        if (r >= 0) return OM_S_OK;
        std::memset(data, 0, size);
        return OM_E_FAIL;
    }

    di::IDirectInputDevice7* device_ = nullptr;
};

class KeyboardState final : public IODeviceObject<KeyboardState, IIOKeyboardState> {
public:
    static constexpr const GUID& kind_iid = IID_IIOKeyboardState;
    static const di::DIDATAFORMAT& format() { return di::c_dfDIKeyboard; }

    // Copies IO's reverse table, where 0 means no key gives that code.
    void set_scan_codes(const uint8_t scan_codes[256]) {
        std::copy_n(scan_codes, 256, scan_codes_);
    }

    OmResult GetState(uint8_t keys[256]) override {
        if (!keys) return OM_E_FAIL;
        return read_state(256, keys);
    }

    uint32_t IsKeyDown(uint32_t key_code) override {
        if (key_code > 255 || scan_codes_[key_code] == 0) return 0;
        uint8_t keys[256];
        // Every query reads all 256 state bytes and picks the key by its scan code.
        if (read_state(sizeof keys, keys) < 0) return 0;
        return (keys[scan_codes_[key_code]] & kIOKeyDown) ? 1 : 0;
    }

private:
    uint8_t scan_codes_[256];
};

class MouseState final : public IODeviceObject<MouseState, IIOMouseState> {
public:
    static constexpr const GUID& kind_iid = IID_IIOMouseState;
    static const di::DIDATAFORMAT& format() { return di::c_dfDIMouse; }

    OmResult GetState(IOMouseState* out) override {
        if (!out) return OM_E_FAIL;
        di::DIMOUSESTATE state;
        // The fields are copied even on failure: read_state zeroed the state, giving zero motion
        // and no buttons.
        OmResult r = read_state(sizeof state, &state);
        out->x = state.lX;
        out->y = state.lY;
        out->wheel = state.lZ;
        out->buttons = 0;
        // Only the first four buttons reach the result.
        for (uint32_t b = 0; b < 4; ++b)
            if (state.rgbButtons[b] & kIOKeyDown) out->buttons |= 1u << b;
        return r;
    }
};

class Joystick final : public IODeviceObject<Joystick, IIOJoystick> {
public:
    static constexpr const GUID& kind_iid = IID_IIOJoystick;
    static const di::DIDATAFORMAT& format() { return di::c_dfDIJoystick; }

    OmResult GetState(IOJoystickState* out) override {
        if (!out) return OM_E_FAIL;
        // Poll's result goes unchecked; read_state decides success.
        device_->Poll();
        di::DIJOYSTATE state;
        OmResult r = read_state(sizeof state, &state);
        *out = IOJoystickState{state.lX,  state.lY, state.lZ, state.lRx, state.lRy,
                               state.lRz, {},       {},       0};
        std::copy_n(state.rglSlider, 2, out->sliders);
        std::copy_n(state.rgdwPOV, 4, out->hats);
        for (uint32_t b = 0; b < di::DIJOY_BUTTONS; ++b)
            if (state.rgbButtons[b] & kIOKeyDown) out->buttons |= 1u << b;
        return r;
    }
};

// The keyboard and the mouse read event by event, with an event set when input arrives.
template <class Derived, class Interface>
class BufferedDevice : public IODeviceObject<Derived, Interface> {
public:
    // Runs before IODeviceObject's destructor, which then unacquires again and releases the
    // device.
    ~BufferedDevice() {
        // The device stops notifying before its event goes.
        if (this->device_) {
            this->device_->Unacquire();
            this->device_->SetEventNotification(nullptr);
        }
        platform::close_event(event_);
    }

    OmResult open_buffer() {
        // DIPH_DEVICE with object 0 sets the property for the whole device: a buffer of
        // kIODeviceBufferSize events.
        di::DIPROPDWORD buffer{
            {sizeof(di::DIPROPDWORD), sizeof(di::DIPROPHEADER), 0, di::DIPH_DEVICE},
            kIODeviceBufferSize};
        if (this->device_->SetProperty(di::DIPROP_BUFFERSIZE, &buffer.diph) < 0) return OM_E_FAIL;
        event_ = platform::create_event(false, false);
        if (!event_) {
            IOReport(kIONewFailedText);
            return OM_E_OUTOFMEMORY;
        }
        // If this fails, the event stays and the destructor closes it.
        return this->device_->SetEventNotification(event_) < 0 ? OM_E_FAIL : OM_S_OK;
    }

    platform::SyncEvent* GetEvent() override { return event_; }

    OmResult Read(IOInputRecord* records, uint32_t* count) override {
        if (!count) return OM_E_FAIL;
        if (!records) {
            *count = 0;
            return OM_E_FAIL;
        }
        // The records are handed to the platform as its own event array, field for field: object,
        // data, time stamp, sequence.
        static_assert(sizeof(IOInputRecord) == sizeof(di::DIDEVICEOBJECTDATA));
        // *count goes in as the room in records and comes back as the number moved. Flags 0
        // removes the moved events from the buffer.
        int32_t r = this->device_->GetDeviceData(sizeof(di::DIDEVICEOBJECTDATA),
                                                 reinterpret_cast<di::DIDEVICEOBJECTDATA*>(records),
                                                 count, 0);
        // The lost buffer is gone. Acquiring again, whose result is ignored, lets the next call
        // read new events.
        if (read_was_lost(r)) {
            *count = 0;
            this->device_->Acquire();
            return OM_S_OK;
        }
        if (r < 0) {
            *count = 0;
            return OM_E_FAIL;
        }
        return OM_S_OK;
    }

private:
    platform::SyncEvent* event_ = nullptr;
};

class BufferedKeyboard final : public BufferedDevice<BufferedKeyboard, IIOBufferedKeyboard> {
public:
    static constexpr const GUID& kind_iid = IID_IIOBufferedKeyboard;
    static const di::DIDATAFORMAT& format() { return di::c_dfDIKeyboard; }
};

class BufferedMouse final : public BufferedDevice<BufferedMouse, IIOBufferedMouse> {
public:
    static constexpr const GUID& kind_iid = IID_IIOBufferedMouse;
    static const di::DIDATAFORMAT& format() { return di::c_dfDIMouse; }
};

// Holds a reference to the caller's instance id, so a request must not outlive it.
struct OpenRequest {
    di::IDirectInput7* input;
    const di::GUID& instance;
    OmWindowHandle window;
};

// Makes the object, then the platform device, then sets it up and acquires it. Any failure
// releases the object, and with it any device that open already took over.
template <class Kind>
OmResult make(const OpenRequest& request, Kind** made) {
    *made = nullptr;
    Kind* object = new Kind;
    if (!object) {
        IOReport(kIONewFailedText);
        return OM_E_OUTOFMEMORY;
    }
    di::IDirectInputDevice7* device = nullptr;
    if (request.input->CreateDevice(request.instance, &device, nullptr) < 0) {
        object->Release();
        return OM_E_FAIL;
    }
    OmResult r = object->open(device, request.window);
    if (r >= 0) r = object->Acquire();
    if (r < 0) {
        object->Release();
        return r;
    }
    *made = object;
    return OM_S_OK;
}

// Hands out the interface of the kind, whose one reference the caller takes over.
template <class Kind>
OmResult make_kind(const OpenRequest& request, void** out) {
    Kind* object;
    OmResult r = make(request, &object);
    // The cast makes *out point at the kind's interface part of the object.
    if (r >= 0) *out = static_cast<typename Kind::KindInterface*>(object);
    return r;
}

} // namespace

// Every IO report goes to the message log as a warning.
void IOReport(const char* text) {
    OmReportMessage(OM_SEVERITY_WARNING, text);
}

// Both keyboard kinds need a keyboard entry and both mouse kinds a mouse entry. IO::CreateDevice
// checks the table entry's type with this.
bool IODeviceTypeOfKind(const GUID& iid, uint32_t* type) {
    if (iid == IID_IIOKeyboardState || iid == IID_IIOBufferedKeyboard)
        *type = kIODeviceKeyboard;
    else if (iid == IID_IIOMouseState || iid == IID_IIOBufferedMouse)
        *type = kIODeviceMouse;
    else if (iid == IID_IIOJoystick)
        *type = kIODeviceJoystick;
    else
        return false;
    return true;
}

OmResult IOMakeDevice(const GUID& iid, platform::IDirectInput7* input,
                      const platform::GUID& instance, OmWindowHandle window,
                      const uint8_t scan_codes[256], void** out) {
    *out = nullptr;
    OpenRequest request{input, instance, window};
    // Only the state keyboard needs IO's scan codes. They are set after make succeeds, before the
    // caller gets the object.
    if (iid == IID_IIOKeyboardState) {
        KeyboardState* keyboard;
        OmResult r = make(request, &keyboard);
        if (r < 0) return r;
        keyboard->set_scan_codes(scan_codes);
        *out = static_cast<IIOKeyboardState*>(keyboard);
        return OM_S_OK;
    }
    if (iid == IID_IIOBufferedKeyboard) return make_kind<BufferedKeyboard>(request, out);
    if (iid == IID_IIOMouseState) return make_kind<MouseState>(request, out);
    if (iid == IID_IIOBufferedMouse) return make_kind<BufferedMouse>(request, out);
    if (iid == IID_IIOJoystick) return make_kind<Joystick>(request, out);
    // Reached only by ids that IODeviceTypeOfKind also rejects.
    return OM_E_NOINTERFACE;
}
