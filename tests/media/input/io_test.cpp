// IO under SDL's dummy video driver: its device table, the reverse key table, the five device
// kinds by interface id with their reads, data notification, and the reports of its failures.
#include "media/input/io.h"

#include "framework/core/com_ref.h"
#include "framework/platform/debug_message.h"
#include "media/input/key_codes.h"
#include "platform/fault_injection.h"
#include "platform/input/dinput.h"
#include "platform/input/input_device.h"
#include "platform/os/sync_event.h"
#include "platform/paths.h"
#include "tests/media/input/input_window_fixture.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <bit>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class IOTest : public testsupport::InputWindowTest {
protected:
    void SetUp() override {
        platform::set_program_dir(dir_.path());
        InputWindowTest::SetUp();
    }
    void TearDown() override {
        // IO is released before the virtual joystick it may hold is closed and detached. The SDL
        // joystick subsystem is released only when attach_joystick acquired it. The program
        // directory is cleared last, after the message service and the window fixture are done.
        io_.reset();
        if (stick_) SDL_JoystickClose(stick_);
        if (virtual_index_ >= 0) SDL_JoystickDetachVirtual(virtual_index_);
        if (joysticks_) platform::release_sdl(SDL_INIT_JOYSTICK);
        OmReleaseMessageService();
        InputWindowTest::TearDown();
        platform::set_program_dir("");
    }

    void make_io() {
        // ASSERT inside a void helper only returns from the helper, which is why the tests wrap
        // make_io and attach_joystick in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(OmCreate(CLSID_IO, IID_IIO, io_.put()), 0);
        ASSERT_EQ(io_->Init(OmOSServiceGetShared()->GetInstance(), window_), 0);
    }
    // A virtual joystick with 6 axes, 4 buttons and a hat, attached before IO looks.
    void attach_joystick() {
        // The acquire result is kept in joysticks_ so that TearDown releases SDL_INIT_JOYSTICK
        // only when this call got it.
        joysticks_ = platform::acquire_sdl(SDL_INIT_JOYSTICK);
        ASSERT_TRUE(joysticks_) << SDL_GetError();
        // SDL_JoystickAttachVirtual gives a device index, or a negative value on failure. The
        // index is needed again for SDL_JoystickDetachVirtual.
        virtual_index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 4, 1);
        ASSERT_GE(virtual_index_, 0) << SDL_GetError();
        stick_ = SDL_JoystickOpen(virtual_index_);
        ASSERT_NE(stick_, nullptr) << SDL_GetError();
    }
    template <class T>
    ComRef<T> create(const GUID& iid) {
        ComRef<T> device;
        // A failed creation is an EXPECT, not an ASSERT, so the caller gets an empty ref and
        // checks it itself.
        EXPECT_EQ(io_->CreateDevice(iid, kIOFirstDevice, device.put_void()), 0);
        return device;
    }
    // The message log written so far, which is then removed.
    std::string take_log() {
        // Each call deletes the log file, so the next call sees only the messages written after
        // this one. A log that was never written reads as "".
        OmReleaseMessageService();
        std::string path = dir_ / OM_DEBUG_LOG_NAME;
        if (!std::filesystem::exists(path)) return "";
        std::string text = dir_.read_file(OM_DEBUG_LOG_NAME);
        std::filesystem::remove(path);
        return text;
    }

    testsupport::TempDir dir_;
    ComRef<IIO> io_;
    bool joysticks_ = false;
    int virtual_index_ = -1;
    SDL_Joystick* stick_ = nullptr;
};

TEST_F(IOTest, IsCreatedByItsClassId) {
    ComRef<IUnknown> unknown;
    // The instance is made through the generic path as IUnknown and then queried for IIO. Before
    // Init the device table is empty, so CreateDevice fails and leaves the out pointer null.
    ASSERT_EQ(OmCreateInstance(CLSID_IO, nullptr, 0, IID_IUnknown, unknown.put_void()), 0);
    ComRef<IIO> io;
    EXPECT_EQ(unknown->QueryInterface(IID_IIO, io.put_void()), 0);
    EXPECT_EQ(io->GetDeviceCount(), 0u) << "nothing listed before Init";
    void* device = nullptr;
    EXPECT_EQ(io->CreateDevice(IID_IIOKeyboardState, kIOFirstDevice, &device), OM_E_FAIL);
    EXPECT_EQ(device, nullptr);
}

TEST_F(IOTest, TheTableHoldsKeyboardMouseAndJoystickInThatOrder) {
    ASSERT_NO_FATAL_FAILURE(attach_joystick());
    ASSERT_NO_FATAL_FAILURE(make_io());
    struct Row {
        uint32_t type;
        platform::GUID device;
    };
    const Row rows[] = {
        {kIODeviceKeyboard, platform::GUID_SysKeyboard},
        {kIODeviceMouse, platform::GUID_SysMouse},
        {kIODeviceJoystick, platform::joystick_instance_guid(SDL_JoystickInstanceID(stick_))},
    };
    ASSERT_EQ(io_->GetDeviceCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        IODeviceEntry entry{};
        ASSERT_EQ(io_->GetDeviceEntry(i, &entry), 0) << i;
        EXPECT_EQ(entry.type, rows[i].type) << i;
        // entry.device has a different GUID type of the same layout, so it is bit_cast before the
        // comparison.
        EXPECT_TRUE(std::bit_cast<platform::GUID>(entry.device) == rows[i].device) << i;
        EXPECT_EQ(entry.flag, 1u) << i;
    }
    IODeviceEntry entry{};
    // Index 3 is one past the three entries.
    EXPECT_EQ(io_->GetDeviceEntry(3, &entry), OM_E_FAIL);

    SDL_JoystickClose(stick_);
    stick_ = nullptr;
    SDL_JoystickDetachVirtual(virtual_index_);
    virtual_index_ = -1;
    // The joystick's entry is still readable at index 2 after the stick is detached; only its flag
    // changes.
    ASSERT_EQ(io_->GetDeviceEntry(2, &entry), 0);
    EXPECT_EQ(entry.flag, 0u) << "the joystick is gone";
}

TEST_F(IOTest, TheReverseKeyTableGivesEveryKeyCodeItsScanCode) {
    ASSERT_NO_FATAL_FAILURE(make_io());
    int codes = 0;
    // A key code of 255 means that scan code has no key code. Several scan codes can share one key
    // code, so the way back must reach a scan code with the same key code and the lowest of them.
    for (uint32_t scan = 1; scan <= 0xDD; ++scan) {
        uint8_t code = InputKeyCodeOfScanCode(scan);
        if (code == 255) continue;
        ++codes;
        uint32_t back = io_->ScanCodeOfKeyCode(code);
        EXPECT_EQ(InputKeyCodeOfScanCode(back), code) << std::hex << scan;
        EXPECT_LE(back, scan) << "the lowest scan code of a shared key code";
    }
    // This lower bound keeps an empty table from passing the loop vacuously.
    EXPECT_GT(codes, 100);
    struct Row {
        uint32_t code;
        uint32_t scan;
    };
    // Some fixed pairs are checked too, such as 'a' to 0x1E. 'A', 0xFF, the out-of-range 0x100 and
    // 0 have no scan code and give 0.
    const Row rows[] = {{'a', 0x1E}, {'1', 0x02}, {0x80, 0x01}, {0x93, 0xC8}, {0xA6, 0x9C},
                        {'`', 0x29}, {'@', 0x91}, {0x97, 0x52}, {0x9F, 0x4B}, {'A', 0},
                        {0xFF, 0},   {0x100, 0},  {0, 0}};
    for (const Row& r : rows) EXPECT_EQ(io_->ScanCodeOfKeyCode(r.code), r.scan) << r.code;
}

TEST_F(IOTest, EachInterfaceIdMakesItsKindAndAnUnknownOneIsReported) {
    ASSERT_NO_FATAL_FAILURE(attach_joystick());
    ASSERT_NO_FATAL_FAILURE(make_io());
    const GUID kinds[] = {IID_IIOKeyboardState, IID_IIOBufferedKeyboard, IID_IIOMouseState,
                          IID_IIOBufferedMouse, IID_IIOJoystick};
    for (const GUID& iid : kinds) {
        ComRef<IUnknown> device;
        ASSERT_EQ(io_->CreateDevice(iid, kIOFirstDevice, device.put_void()), 0);
        for (const GUID& other : kinds) {
            ComRef<IUnknown> asked;
            // The two sides are compared as booleans: a device answers only its own interface id
            // among the five.
            EXPECT_EQ(device->QueryInterface(other, asked.put_void()) == 0, other == iid);
        }
    }
    EXPECT_EQ(take_log(), "") << "nothing went wrong so far";

    // The out pointer starts non-null, so the test proves that the failing call clears it.
    void* device = reinterpret_cast<void*>(1);
    // IID_IIO is a real interface but not a device kind. It returns OM_E_NOINTERFACE and writes
    // one warning to the log.
    EXPECT_EQ(io_->CreateDevice(IID_IIO, kIOFirstDevice, &device), OM_E_NOINTERFACE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(take_log(), "[Warning]\nunknown Interface\n\n");

    struct Row {
        GUID iid;
        uint32_t index;
    };
    // The table order is keyboard 0, mouse 1, joystick 2. Each row pairs a kind with another
    // kind's index, except index 3, which is out of range.
    const Row wrong[] = {{IID_IIOMouseState, 0},
                         {IID_IIOBufferedKeyboard, 2},
                         {IID_IIOJoystick, 1},
                         {IID_IIOKeyboardState, 3}};
    for (const Row& r : wrong) {
        EXPECT_EQ(io_->CreateDevice(r.iid, r.index, &device), OM_E_FAIL) << r.index;
        EXPECT_EQ(device, nullptr);
    }
    ComRef<IIOMouseState> mouse;
    // The mouse at its own index 1 is accepted. kIOFirstDevice, as used in create, finds a
    // matching entry for every kind.
    EXPECT_EQ(io_->CreateDevice(IID_IIOMouseState, 1, mouse.put_void()), 0);
}

TEST_F(IOTest, AFailedAllocationIsReportedAndReturned) {
    ASSERT_NO_FATAL_FAILURE(make_io());
    void* device = nullptr;
    // The test also checks that the fault fired, so OM_E_OUTOFMEMORY is known to come from the
    // injected failure. Faults are reset before the next creation.
    platform::fail_allocation_after(1);
    EXPECT_EQ(io_->CreateDevice(IID_IIOBufferedMouse, kIOFirstDevice, &device), OM_E_OUTOFMEMORY);
    EXPECT_TRUE(platform::allocation_fault_fired());
    platform::reset_allocation_faults();
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(take_log(), "[Warning]\nnew failed\n\n");
    ComRef<IIOBufferedMouse> mouse = create<IIOBufferedMouse>(IID_IIOBufferedMouse);
    EXPECT_TRUE(mouse) << "the next one is made";
}

TEST_F(IOTest, APressedKeyReadsAsBit7OfItsStateByte) {
    ASSERT_NO_FATAL_FAILURE(make_io());
    ComRef<IIOKeyboardState> keyboard = create<IIOKeyboardState>(IID_IIOKeyboardState);
    ASSERT_TRUE(keyboard);
    // The window is in the background: the device reads all the same.
    platform::force_input_focus(false);
    push_key(SDL_SCANCODE_A, true);
    push_key(SDL_SCANCODE_UP, true);
    uint8_t keys[256];
    // GetState fills 256 bytes indexed by scan code. In this test A is 0x1E and Up is 0xC8.
    ASSERT_EQ(keyboard->GetState(keys), 0);
    for (uint32_t scan = 0; scan < 256; ++scan)
        EXPECT_EQ(keys[scan] & kIOKeyDown, scan == 0x1E || scan == 0xC8 ? kIOKeyDown : 0) << scan;
    // IsKeyDown takes a key code, not a scan code: 'a' and 0x93 here.
    EXPECT_EQ(keyboard->IsKeyDown('a'), 1u);
    EXPECT_EQ(keyboard->IsKeyDown(0x93), 1u) << "Up";
    EXPECT_EQ(keyboard->IsKeyDown('b'), 0u);
    push_key(SDL_SCANCODE_A, false);
    ASSERT_EQ(keyboard->GetState(keys), 0);
    EXPECT_EQ(keys[0x1E], 0);
    EXPECT_EQ(keyboard->IsKeyDown('a'), 0u);
    // 0xFF has no scan code, so it always reads as up.
    EXPECT_EQ(keyboard->IsKeyDown(0xFF), 0u) << "no key gives it";
}

TEST_F(IOTest, MouseButtonsFoldIntoFourBits) {
    ASSERT_NO_FATAL_FAILURE(make_io());
    ComRef<IIOMouseState> mouse = create<IIOMouseState>(IID_IIOMouseState);
    ASSERT_TRUE(mouse);
    struct Row {
        uint8_t button;
        uint32_t bits;
    };
    // The buttons are pressed cumulatively and never released in the loop. Left, right, middle and
    // X1 set bits 0 to 3, while X2 adds no bit, so the mask stays 0xF.
    const Row rows[] = {{SDL_BUTTON_LEFT, 0x1},
                        {SDL_BUTTON_RIGHT, 0x3},
                        {SDL_BUTTON_MIDDLE, 0x7},
                        {SDL_BUTTON_X1, 0xF},
                        {SDL_BUTTON_X2, 0xF}}; // a fifth button has no bit
    IOMouseState state{};
    for (const Row& r : rows) {
        push_button(r.button, true);
        ASSERT_EQ(mouse->GetState(&state), 0);
        EXPECT_EQ(state.buttons, r.bits) << int(r.button);
    }
    push_button(SDL_BUTTON_RIGHT, false);
    push_motion(5, -3);
    push_motion(2, 0);
    push_wheel(1);
    ASSERT_EQ(mouse->GetState(&state), 0);
    // Releasing right from 0xF leaves 0xD.
    EXPECT_EQ(state.buttons, 0xDu);
    // x is the relative motion summed since the last read: 5 + 2 = 7, and y is -3 + 0 = -3. One
    // wheel step reads as 120.
    EXPECT_EQ(state.x, 7);
    EXPECT_EQ(state.y, -3);
    EXPECT_EQ(state.wheel, 120);
    ASSERT_EQ(mouse->GetState(&state), 0);
    EXPECT_EQ(state.x, 0) << "motion since the previous read";
}

TEST_F(IOTest, ABufferedKindsEventIsSetWhenDataArrives) {
    ASSERT_NO_FATAL_FAILURE(make_io());
    ComRef<IIOBufferedKeyboard> keyboard = create<IIOBufferedKeyboard>(IID_IIOBufferedKeyboard);
    ComRef<IIOBufferedMouse> mouse = create<IIOBufferedMouse>(IID_IIOBufferedMouse);
    ASSERT_TRUE(keyboard && mouse);
    platform::SyncEvent* keys = keyboard->GetEvent();
    platform::SyncEvent* buttons = mouse->GetEvent();
    ASSERT_TRUE(keys && buttons);
    // The drain comes first so that input queued before this point cannot leave the event already
    // set.
    platform::drain_events();
    EXPECT_FALSE(platform::wait_event(keys, 0));

    push_key(SDL_SCANCODE_S, true);
    platform::drain_events(); // as the window's message pump does
    EXPECT_TRUE(platform::wait_event(keys, 0));
    EXPECT_FALSE(platform::wait_event(keys, 0)) << "auto-reset";
    EXPECT_FALSE(platform::wait_event(buttons, 0)) << "no mouse input came";

    push_button(SDL_BUTTON_RIGHT, true);
    platform::drain_events();
    EXPECT_TRUE(platform::wait_event(buttons, 0));

    IOInputRecord records[8];
    uint32_t count = 8;
    ASSERT_EQ(keyboard->Read(records, &count), 0);
    ASSERT_EQ(count, 1u);
    // The record's object is the scan code, 0x1F for S, and data 0x80 marks a press.
    EXPECT_EQ(records[0].object, 0x1Fu);
    EXPECT_EQ(records[0].data, 0x80u);
    count = 8;
    ASSERT_EQ(mouse->Read(records, &count), 0);
    ASSERT_EQ(count, 1u);
    // A right-button press reads as object 13 with data 0x80.
    EXPECT_EQ(records[0].object, 13u) << "the second button";
    EXPECT_EQ(records[0].data, 0x80u);
    count = 8;
    ASSERT_EQ(mouse->Read(records, &count), 0);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(keyboard->Unacquire(), 0);
    // This release arrives while the keyboard is unacquired: no event is set and nothing is
    // buffered.
    push_key(SDL_SCANCODE_S, false);
    platform::drain_events();
    EXPECT_FALSE(platform::wait_event(keys, 0)) << "not acquired";
    count = 8;
    // The Read returns zero records but acquires the keyboard again, so the D press that follows
    // is buffered and signalled.
    EXPECT_EQ(keyboard->Read(records, &count), 0);
    EXPECT_EQ(count, 0u) << "the read acquires it again";
    push_key(SDL_SCANCODE_D, true);
    platform::drain_events();
    EXPECT_TRUE(platform::wait_event(keys, 0));
    count = 8;
    ASSERT_EQ(keyboard->Read(records, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(records[0].object, 0x20u);
}

TEST_F(IOTest, TheJoystickReadsItsState) {
    ASSERT_NO_FATAL_FAILURE(attach_joystick());
    ASSERT_NO_FATAL_FAILURE(make_io());
    ComRef<IIOJoystick> joystick = create<IIOJoystick>(IID_IIOJoystick);
    ASSERT_TRUE(joystick);
    // Axis 0 lands in x, and axis 3 in sliders[0].
    SDL_JoystickSetVirtualAxis(stick_, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick_, 3, -32768);
    SDL_JoystickSetVirtualHat(stick_, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(stick_, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick_, 3, SDL_PRESSED);
    IOJoystickState state{};
    ASSERT_EQ(joystick->GetState(&state), 0);
    EXPECT_EQ(state.x, 32767);
    EXPECT_EQ(state.sliders[0], -32768);
    // The right hat reads 9000. The second hat, which the stick lacks, reads centered.
    EXPECT_EQ(state.hats[0], 9000u);
    EXPECT_EQ(state.hats[1], platform::DIJOY_POV_CENTERED);
    // Buttons 0 and 3 give bits 0 and 3, so the mask is 0x9.
    EXPECT_EQ(state.buttons, 0x9u);
}

} // namespace
