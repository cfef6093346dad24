// The input-device layer under SDL's dummy video driver: per-device buffers that drop the
// newest events when full, acquisition rules, focus, and joysticks with their ranges.
#include "platform/input/dinput.h"

#include "platform/input/input_focus.h"
#include "platform/os/sync_event.h"
#include "platform/window/event_hub.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace platform;

// Holds one device reference filled by CreateDevice and releases it when the holder goes out of
// scope; it never adds a reference.
struct DeviceRef {
    IDirectInputDevice7* p = nullptr;
    ~DeviceRef() {
        if (p) p->Release();
    }
    IDirectInputDevice7* operator->() const { return p; }
};

// Each test gets an emptied event hub, its own window and an IDirectInput7. The joystick fields
// are set only by the joystick test, and TearDown undoes them in reverse order before releasing
// the rest.
class DirectInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_event_hub();
        window_ = create_window({"Input Layer Test", "input", nullptr, nullptr});
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(DirectInputCreateEx(nullptr, DIRECTINPUT_VERSION_700, IID_IDirectInput7,
                                      reinterpret_cast<void**>(&di_), nullptr),
                  DI_OK);
    }
    void TearDown() override {
        if (stick_) SDL_JoystickClose(stick_);
        if (virtual_index_ >= 0) SDL_JoystickDetachVirtual(virtual_index_);
        if (joysticks_) release_sdl(SDL_INIT_JOYSTICK);
        di_->Release();
        // A forced focus loss must not carry into the next test.
        clear_forced_input_focus();
        destroy_window(window_);
        reset_event_hub();
    }

    // A keyboard with the given buffer size at the given cooperative level.
    void open_keyboard(DeviceRef& device, uint32_t buffer,
                       uint32_t level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) {
        // Format, cooperative level and buffer size are all set before any Acquire, because an
        // acquired device refuses each of them with DIERR_ACQUIRED.
        ASSERT_EQ(di_->CreateDevice(GUID_SysKeyboard, &device.p, nullptr), DI_OK);
        ASSERT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(device->SetCooperativeLevel(window_, level), DI_OK);
        set_buffer(device, buffer);
    }
    // The header gives the size of the whole struct and of the header; object 0 with DIPH_DEVICE
    // names the whole device, and size is the number of events the buffer holds.
    static void set_buffer(DeviceRef& device, uint32_t size) {
        DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, size};
        ASSERT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    }
    // The push helpers only put events on SDL's queue; the devices see them once the queue is
    // pumped.
    void push_key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void push_motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void push_button(uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void push_wheel(int notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Asks for at most max events, shrinks the vector to the count written back in n, and hands
    // GetDeviceData's code out through result.
    static std::vector<DIDEVICEOBJECTDATA> read(DeviceRef& device, int32_t* result,
                                                uint32_t max = 64, uint32_t flags = 0) {
        std::vector<DIDEVICEOBJECTDATA> out(max);
        uint32_t n = max;
        *result = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out.data(), &n, flags);
        out.resize(n);
        return out;
    }

    IDirectInput7* di_ = nullptr;
    Window* window_ = nullptr;
    // True once the SDL joystick subsystem has been taken, so TearDown releases it exactly then.
    bool joysticks_ = false;
    // -1 means no virtual joystick is attached.
    int virtual_index_ = -1;
    SDL_Joystick* stick_ = nullptr;
};

// Six events (three keys, each pressed and released) reach a buffer of 4: the oldest four are kept
// and D's two are dropped. The overflow is reported by the first read only, and the next read
// returns DI_OK.
TEST_F(DirectInputTest, AFullBufferDropsTheNewestAndSaysSoOnce) {
    DeviceRef keyboard;
    open_keyboard(keyboard, 4);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    const SDL_Scancode keys[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D};
    for (SDL_Scancode k : keys) {
        push_key(k, true);
        push_key(k, false);
    }
    int32_t r;
    auto got = read(keyboard, &r);
    EXPECT_EQ(r, DI_BUFFEROVERFLOW);
    ASSERT_EQ(got.size(), 4u);
    // 0x1E and 0x1F are the keyboard offsets of A and S.
    const uint32_t offsets[] = {0x1E, 0x1E, 0x1F, 0x1F};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].dwOfs, offsets[i]) << i;
        // Even entries are presses (DI_PRESSED) and odd entries are releases (0).
        EXPECT_EQ(got[i].dwData, i % 2 == 0 ? DI_PRESSED : 0u) << i;
        if (i) {
            EXPECT_GT(got[i].dwSequence, got[i - 1].dwSequence);
        }
    }
    EXPECT_TRUE(read(keyboard, &r).empty());
    EXPECT_EQ(r, DI_OK);
}

// Each device keeps its own buffer. The second device is acquired after Q goes down, so it sees
// only the release, while the first sees both. Once unacquired, the first device gets nothing and
// DIERR_NOTACQUIRED, while the second still gets W.
TEST_F(DirectInputTest, TwoDevicesOverTheKeyboardEachSeeEveryEvent) {
    DeviceRef first, second;
    open_keyboard(first, 16);
    open_keyboard(second, 16);
    ASSERT_EQ(first->Acquire(), DI_OK);
    push_key(SDL_SCANCODE_Q, true);
    ASSERT_EQ(second->Acquire(), DI_OK);
    push_key(SDL_SCANCODE_Q, false);
    int32_t r;
    EXPECT_EQ(read(second, &r).size(), 1u) << "only what came after it was acquired";
    EXPECT_EQ(read(first, &r).size(), 2u);
    ASSERT_EQ(first->Unacquire(), DI_OK);
    push_key(SDL_SCANCODE_W, true);
    EXPECT_EQ(read(second, &r).size(), 1u);
    EXPECT_EQ(read(first, &r).size(), 0u);
    EXPECT_EQ(r, DIERR_NOTACQUIRED);
}

TEST_F(DirectInputTest, PeekingKeepsEventsAndANullBufferDiscardsThem) {
    DeviceRef keyboard;
    open_keyboard(keyboard, 16);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    push_key(SDL_SCANCODE_Z, true);
    push_key(SDL_SCANCODE_Z, false);
    int32_t r;
    // A peek returns both events and removes neither.
    EXPECT_EQ(read(keyboard, &r, 64, DIGDD_PEEK).size(), 2u);
    uint32_t n = 1;
    // A null buffer with n = 1 discards one event and reports 1 in n; only the release is left.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &n, 0), DI_OK);
    EXPECT_EQ(n, 1u);
    auto rest = read(keyboard, &r);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].dwData, 0u);
}

// Each misuse is refused: acquiring with no format, the mouse format on a keyboard, a null window,
// and both exclusive flags together. A second Acquire or Unacquire has no effect. Reading events
// with no buffer size set gives DIERR_NOTBUFFERED, and while acquired no setting can change.
TEST_F(DirectInputTest, MisuseIsRefusedWithTheDeviceUnchanged) {
    DeviceRef keyboard;
    ASSERT_EQ(di_->CreateDevice(GUID_SysKeyboard, &keyboard.p, nullptr), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM) << "no data format";
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE |
                                                         DISCL_BACKGROUND),
              DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    uint32_t n = 8;
    DIDEVICEOBJECTDATA data[8];
    EXPECT_EQ(keyboard->GetDeviceData(sizeof data[0], data, &n, 0), DIERR_NOTBUFFERED);
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
              DIERR_ACQUIRED);
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 8};
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetEventNotification(nullptr), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);

    IDirectInputDevice7* none = nullptr;
    EXPECT_EQ(di_->CreateDevice(GUID_XAxis, &none, nullptr), DIERR_DEVICENOTREG);
    void* old = nullptr;
    // 0x0300 is older than the version this layer accepts.
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0300, IID_IDirectInput7, &old, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
}

// A foreground device cannot be acquired without focus. When focus goes, the next read gives
// DIERR_INPUTLOST and drops the buffered events, later reads give DIERR_NOTACQUIRED, and after
// reacquiring the immediate state still shows X down.
TEST_F(DirectInputTest, AForegroundDeviceNeedsFocusAndLosesItsAcquisitionWithIt) {
    DeviceRef keyboard;
    open_keyboard(keyboard, 16, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    force_input_focus(false);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    force_input_focus(true);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    push_key(SDL_SCANCODE_X, true);
    force_input_focus(false);
    int32_t r;
    EXPECT_TRUE(read(keyboard, &r).empty());
    EXPECT_EQ(r, DIERR_INPUTLOST);
    read(keyboard, &r);
    EXPECT_EQ(r, DIERR_NOTACQUIRED);
    force_input_focus(true);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_TRUE(read(keyboard, &r).empty()) << "what came while lost is gone";
    uint8_t state[256];
    EXPECT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
    // 0x2D is X's offset in the 256-byte state.
    EXPECT_EQ(state[0x2D], DI_PRESSED) << "the state still knows the key is down";
    // 16 bytes is not the keyboard state's size.
    EXPECT_EQ(keyboard->GetDeviceState(16, state), DIERR_INVALIDPARAM);
}

// The mouse state counts relative motion since the last read. Motion before Acquire is not
// counted, but a button held then still shows as down.
TEST_F(DirectInputTest, TheMouseStateHasMotionSinceTheLastReadAndTheButtons) {
    DeviceRef mouse;
    ASSERT_EQ(di_->CreateDevice(GUID_SysMouse, &mouse.p, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    DIMOUSESTATE state{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);
    push_button(SDL_BUTTON_MIDDLE, true); // held before the acquisition
    push_motion(40, 40);                  // gone before it
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    push_motion(3, -4);
    push_motion(1, 0);
    push_button(SDL_BUTTON_LEFT, true);
    push_wheel(-2);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // 3 + 1 = 4 across and -4 + 0 = -4 down; the wheel gives -2 notches × 120 = -240.
    EXPECT_EQ(state.lX, 4);
    EXPECT_EQ(state.lY, -4);
    EXPECT_EQ(state.lZ, -240);
    // Buttons are left 0, right 1 and middle 2.
    EXPECT_EQ(state.rgbButtons[0], DI_PRESSED);
    EXPECT_EQ(state.rgbButtons[1], 0);
    EXPECT_EQ(state.rgbButtons[2], DI_PRESSED);
    EXPECT_EQ(state.rgbButtons[3], 0);
    push_button(SDL_BUTTON_LEFT, false);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // The previous read cleared the motion and wheel counts.
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[0], 0);
    // 12 bytes is smaller than DIMOUSESTATE.
    EXPECT_EQ(mouse->GetDeviceState(12, &state), DIERR_INVALIDPARAM);
}

// The notification event is auto-reset and is set as soon as pumped input reaches the device,
// before any read; a wait consumes it. The quiet device has no event but keeps its own copy of the
// input. The event can be removed only while the device is unacquired, and after that nothing
// signals it.
TEST_F(DirectInputTest, TheNotificationEventIsSetWhenInputArrives) {
    SyncEvent* event = create_event(false, false);
    ASSERT_NE(event, nullptr);
    DeviceRef keyboard, quiet;
    open_keyboard(keyboard, 16);
    open_keyboard(quiet, 16);
    ASSERT_EQ(keyboard->SetEventNotification(event), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(quiet->Acquire(), DI_OK);
    drain_events();
    EXPECT_FALSE(wait_event(event, 0));
    push_key(SDL_SCANCODE_K, true);
    drain_events();
    EXPECT_TRUE(wait_event(event, 0)) << "set before anybody reads";
    EXPECT_FALSE(wait_event(event, 0));
    int32_t r;
    EXPECT_EQ(read(keyboard, &r).size(), 1u);
    EXPECT_EQ(read(quiet, &r).size(), 1u) << "the other device's events are kept for it";
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    ASSERT_EQ(keyboard->SetEventNotification(nullptr), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    push_key(SDL_SCANCODE_K, false);
    drain_events();
    EXPECT_FALSE(wait_event(event, 0)) << "no longer notified";
    EXPECT_EQ(read(keyboard, &r).size(), 1u);
    close_event(event);
}

TEST_F(DirectInputTest, JoysticksReportTheirAxesRangesAndState) {
    ASSERT_TRUE(joysticks_ = acquire_sdl(SDL_INIT_JOYSTICK));
    // A virtual controller with 6 axes, 2 buttons and 1 hat.
    virtual_index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 2, 1);
    ASSERT_GE(virtual_index_, 0) << SDL_GetError();
    stick_ = SDL_JoystickOpen(virtual_index_);
    ASSERT_NE(stick_, nullptr);

    std::vector<DIDEVICEINSTANCE> found;
    di_->EnumDevices(
        DIDEVTYPE_JOYSTICK,
        [](const DIDEVICEINSTANCE* d, void* context) {
            static_cast<std::vector<DIDEVICEINSTANCE>*>(context)->push_back(*d);
            return DIENUM_CONTINUE;
        },
        &found, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dwDevType, DIDEVTYPE_JOYSTICK);
    EXPECT_EQ(di_->GetDeviceStatus(found[0].guidInstance), DI_OK);

    DeviceRef joystick;
    ASSERT_EQ(di_->CreateDevice(found[0].guidInstance, &joystick.p, nullptr), DI_OK);
    std::vector<uint32_t> axes;
    joystick->EnumObjects(
        [](const DIDEVICEOBJECTINSTANCE* o, void* context) {
            static_cast<std::vector<uint32_t>*>(context)->push_back(o->dwOfs);
            return DIENUM_CONTINUE;
        },
        &axes, DIDFT_AXIS);
    // Only these five axis slots are reported, in this order.
    EXPECT_EQ(axes,
              (std::vector<uint32_t>{DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_SLIDER0, DIJOFS_SLIDER1}))
        << "a sixth axis has no place";

    // The range is read by offset, here for the Y axis; its default is -32768..32767, and it is
    // then set to 0..1000.
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_Y, DIPH_BYOFFSET}, 0, 0};
    ASSERT_EQ(joystick->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, -32768);
    EXPECT_EQ(range.lMax, 32767);
    range.lMin = 0;
    range.lMax = 1000;
    ASSERT_EQ(joystick->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    range.diph.dwObj = DIJOFS_POV0;
    // A POV has no range.
    EXPECT_EQ(joystick->GetProperty(DIPROP_RANGE, &range.diph), DIERR_UNSUPPORTED);

    ASSERT_EQ(joystick->SetDataFormat(&c_dfDIJoystick), DI_OK);
    set_buffer(joystick, 16);
    ASSERT_EQ(joystick->Acquire(), DI_OK);
    // Y at its maximum of 32767 becomes 1000, the top of the new range. The left-up hat is 31500,
    // that is 315 degrees in hundredths of a degree.
    SDL_JoystickSetVirtualAxis(stick_, 1, 32767);
    SDL_JoystickSetVirtualHat(stick_, 0, SDL_HAT_LEFTUP);
    int32_t r;
    auto got = read(joystick, &r);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].dwOfs, DIJOFS_Y);
    EXPECT_EQ(got[0].dwData, 1000u) << "scaled to the range set";
    EXPECT_EQ(got[1].dwOfs, DIJOFS_POV0);
    EXPECT_EQ(got[1].dwData, 31500u);

    DIJOYSTATE state{};
    ASSERT_EQ(joystick->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lY, 1000);
    // X still has its default range, whose middle reads as 0.
    EXPECT_EQ(state.lX, 0) << "an axis at rest is in the middle of its range";
    EXPECT_EQ(state.rgdwPOV[0], 31500u);
    // The second POV does not exist and reads as centered.
    EXPECT_EQ(state.rgdwPOV[1], DIJOY_POV_CENTERED);
}

} // namespace
