// IO: lists the platform's keyboards, mice and joysticks in a table and makes the device
// objects of io_devices.cpp over its entries.
#include "media/input/io.h"

#include "media/input/io_devices.h"
#include "media/input/key_codes.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

namespace di = platform;

// Scan codes run to 0xDD, so a byte holds each.
constexpr uint32_t highest_scan_code = 0xDD;
constexpr uint8_t no_key = 255;

class IO final : public OmObject<IO, IIO> {
public:
    ~IO() { release_input(); }

    OmResult QueryInterface(const GUID& iid, void** out) override {
        return om_query_interface(iid, out, {{&IID_IIO, this}});
    }

    OmResult Init(OmInstanceHandle instance, OmWindowHandle window) override {
        release_input();
        count_ = 0;
        int32_t r =
            di::DirectInputCreateEx(instance, di::DIRECTINPUT_VERSION_500, di::IID_IDirectInput7,
                                    reinterpret_cast<void**>(&input_), nullptr);
        if (r < 0) {
            input_ = nullptr;
            return r;
        }
        window_ = window;
        for (uint32_t type : {kIODeviceKeyboard, kIODeviceMouse, kIODeviceJoystick})
            input_->EnumDevices(type, found_device, this, di::DIEDFL_ATTACHEDONLY);
        build_scan_codes();
        return OM_S_OK;
    }

    uint32_t GetDeviceCount() override { return count_; }

    OmResult GetDeviceEntry(uint32_t index, IODeviceEntry* out) override {
        if (!out || index >= count_) return OM_E_FAIL;
        IODeviceEntry& entry = devices_[index];
        entry.flag = input_->GetDeviceStatus(platform_id(entry.device)) == di::DI_OK ? 1 : 0;
        *out = entry;
        return OM_S_OK;
    }

    uint32_t ScanCodeOfKeyCode(uint32_t key_code) override {
        return key_code < 256 ? scan_codes_[key_code] : 0;
    }

    OmResult CreateDevice(const GUID& iid, uint32_t index, void** out) override {
        if (!out) return OM_E_FAIL;
        *out = nullptr;
        uint32_t type;
        if (!IODeviceTypeOfKind(iid, &type)) {
            IOReport(kIOUnknownInterfaceText);
            return OM_E_NOINTERFACE;
        }
        if (!input_) return OM_E_FAIL;
        if (index == kIOFirstDevice) {
            for (index = 0; index < count_ && devices_[index].type != type; ++index) {}
        }
        if (index >= count_ || devices_[index].type != type) return OM_E_FAIL;
        return IOMakeDevice(iid, input_, platform_id(devices_[index].device), window_, scan_codes_,
                            out);
    }

private:
    // The input layer's ids have the same layout as the framework's.
    static di::GUID platform_id(const GUID& id) { return std::bit_cast<di::GUID>(id); }

    static int32_t found_device(const di::DIDEVICEINSTANCE* device, void* context) {
        auto* self = static_cast<IO*>(context);
        if (self->count_ == kIOMaxDevices) return di::DIENUM_STOP;
        self->devices_[self->count_++] =
            IODeviceEntry{device->dwDevType & 0xFF, std::bit_cast<GUID>(device->guidInstance), 1};
        return di::DIENUM_CONTINUE;
    }

    // The reverse of the key code table; where several keys give one code (the Japanese
    // keyboard's circumflex gives the grave accent too) the lowest scan code is kept.
    void build_scan_codes() {
        std::fill(std::begin(scan_codes_), std::end(scan_codes_), uint8_t(0));
        for (uint32_t scan = highest_scan_code; scan > 0; --scan) {
            uint8_t code = InputKeyCodeOfScanCode(scan);
            if (code != no_key) scan_codes_[code] = uint8_t(scan);
        }
    }

    void release_input() {
        if (input_) input_->Release();
        input_ = nullptr;
    }

    di::IDirectInput7* input_ = nullptr;
    OmWindowHandle window_ = nullptr;
    IODeviceEntry devices_[kIOMaxDevices];
    uint32_t count_ = 0;
    uint8_t scan_codes_[256];
};

const OmClassRecord classes[] = {
    {&CLSID_IO, nullptr, nullptr, OmCreateComponent<IO>, "IO"},
};

} // namespace

OM_DEFINE_MODULE(IO, classes)
