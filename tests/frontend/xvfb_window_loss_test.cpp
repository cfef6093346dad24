// The program in a real window on an X server of the test's own, whose window another client
// destroys (as a window manager's or a tool's "close window" may do) while a frame is being
// made: the program ends through its normal shutdown, and the option the session changed is in
// aerovant.ini.
#include "framework/core/static_state.h"
#include "frontend/menus/menu_state.h"
#include "frontend/menus/page_loop.h"
#include "frontend/setup/input_devices.h"
#include "frontend/startup/startup_trace.h"
#include "media/input/input.h"
#include "platform/graphics/presenter.h"
#include "platform/os/named_mutex.h"
#include "platform/os/registry_store.h"
#include "platform/os/spawn.h"
#include "platform/paths.h"
#include "platform/window/event_hub.h"
#include "platform/window/window.h"
#include "platform/window/x11_window_loss.h"
#include "program/program_entry.h"
#include "tests/frontend/menus/menu_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/xvfb_server.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
// Last: the X headers define names (None, Bool, Status) that the others use.
#include <X11/Xlib.h>

namespace {

constexpr char options_page[] = "menus\\options.html";
constexpr long frame_limit = 3000;

std::string display_name;
bool destroyed = false;

// The choose-a-mission page is one link that sets the shadows to their first step: the first
// pass on it clicks.
void click_on_choose_mission(long pass) {
    if (pass != 0 || TvMenus().current_page != "menus\\choosemission.html") return;
    const InputEvent press{TvGetMouseDevice(), TV_MOUSE_BUTTON, 0, TV_BUTTON_PRESSED};
    ASSERT_GE(TvGetInput()->PostEvent(&press), 0);
}

// The first frame of the options page is drawn, and the window is destroyed before it is shown:
// the program's message pump has not heard of it yet.
void destroy_before_options_frame(const platform::PresentedFrame&) {
    if (destroyed || TvMenus().current_page != options_page) return;
    destroyed = true;
    SDL_Window* sdl = platform::sdl_window(platform::find_window("Aerovant - Kestrune"));
    ASSERT_NE(sdl, nullptr);
    Display* other = XOpenDisplay(display_name.c_str());
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, ::Window(platform::x_window_of(sdl)));
    XSync(other, False);
    XCloseDisplay(other);
}

TEST(XvfbProgramWindowLoss, AWindowDestroyedByAnotherClientEndsTheRunWithItsSettingsSaved) {
    const std::string binary = platform::find_in_path("Xvfb");
    if (binary.empty()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::XvfbServer server(binary);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    display_name = server.display();
    testsupport::DisplayScope scope(server.display(), false);
    // The renderer SDL picks for the program by default (a GL one where the system has it):
    // presenting into a window that is gone is where that renderer fails.
    unsetenv("SDL_RENDER_DRIVER");
    testsupport::SystemLibraryLeakScope system_libraries;
    testsupport::VirtualClockScope clock;

    testsupport::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    dir.make_dir("cfg");
    dir.make_dir("locks");
    platform::set_program_dir(dir.path());
    platform::set_settings_dir(dir / "cfg");
    platform::set_lock_dir(dir / "locks");
    menutest::write_menu_data(dir);
    menutest::write_page(dir, "menus/choosemission.html", {{"slidebar:0,shadowdetail", 480}});
    menutest::write_page(dir, "menus/options.html", {{"menus\\main.html", 480}});
    dir.write_file("aerovant.ini", "[graphics]\nwindowed=1\nshadows=2\n");
    dir.write_file("characters.ini", "[Character1]\nforenames=Ann\nsirname=Lee\n"
                                     "[meta]\ncurrent=1\n");

    destroyed = false;
    TvSetMenuPassObserver(click_on_choose_mission);
    platform::set_present_observer(destroy_before_options_frame);
    platform::reset_event_hub();
    OmResetStaticState();
    const int result = TvRunProgram({"", frame_limit});
    TvSetMenuPassObserver(nullptr);
    platform::set_present_observer(nullptr);
    platform::reset_event_hub();

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(destroyed);
    // The close request ended the run, not the frame limit.
    EXPECT_LT(TvMenuPassCount(), frame_limit);
    EXPECT_EQ(TvTraceSteps().back().step, "framework shutdown");
    const std::string ini = dir.read_file("aerovant.ini");
    EXPECT_NE(ini.find("shadows=0"), std::string::npos) << ini;

    platform::set_program_dir("");
    platform::set_settings_dir("");
    platform::set_lock_dir("");
    std::filesystem::current_path(previous);
}

} // namespace
