// The program run end to end in this process: the start-up and shutdown order, each start-up
// failure with its message, the one-instance lock, the settings file across runs, the video
// mode fallback, a window close and the server program of "-host".
#include "framework/core/static_state.h"
#include "framework/core/std_c_memory.h"
#include "frontend/menus/page_loop.h"
#include "frontend/settings/program_settings.h"
#include "frontend/startup/command_line.h"
#include "frontend/startup/error_log.h"
#include "frontend/startup/program_icon.h"
#include "frontend/startup/startup_trace.h"
#include "frontend/startup/unsaved_files.h"
#include "platform/fault_injection.h"
#include "platform/headless.h"
#include "platform/os/named_mutex.h"
#include "platform/os/registry_store.h"
#include "platform/paths.h"
#include "platform/window/event_hub.h"
#include "platform/window/window.h"
#include "program/class_registration.h"
#include "program/program_entry.h"
#include "tests/frontend/menus/menu_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Fixture for running the whole program in this process: each test gets a fresh temporary folder
// that serves as the program, settings and lock folder, so no run sees another test's settings
// file, error log or instance lock.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory is kept here and put back in TearDown, so a run that changes it
        // cannot move later tests.
        previous_ = std::filesystem::current_path();
        // Both folders must exist before the platform is pointed at them.
        dir_.make_dir("cfg");
        dir_.make_dir("locks");
        platform::set_program_dir(dir_.path());
        platform::set_settings_dir(dir_ / "cfg");
        platform::set_lock_dir(dir_ / "locks");
        // Drops any trace observer a previous test left set, since an observer that posts a window
        // close would end every later run early.
        TvSetTraceObserver(nullptr);
        // Without these menu files the front end cannot start; the test at the missing-menu-data
        // case removes one of them on purpose.
        menutest::write_menu_data(dir_);
    }
    void TearDown() override {
        TvSetTraceObserver(nullptr);
        // An armed allocation fault must not fire in a later test's set-up or checks.
        platform::reset_allocation_faults();
        platform::set_program_dir("");
        platform::set_settings_dir("");
        platform::set_lock_dir("");
        // Restored last, after the platform folders are reset.
        std::filesystem::current_path(previous_);
    }
    // Runs the program from a framework that was never started; `fail_at` arms the
    // allocation-fault injector (0: no fault).
    int run(const std::string& command_line = "", long frames = 1, uint64_t fail_at = 0) {
        // Every run starts as a first start in a fresh process: fault counters, queued window
        // messages and the framework's static state are all cleared first.
        platform::reset_allocation_faults();
        platform::reset_event_hub();
        OmResetStaticState();
        // The start-failure test passes allocations_before(step) + 1, which lands the fault inside
        // that step.
        if (fail_at) platform::fail_allocation_after(fail_at);
        // `frames` goes straight to the program; the window-close test passes -1 and ends that run
        // by posting a close instead.
        const int result = TvRunProgram({command_line, frames});
        // Reset again after the run so the test's own checks can allocate freely.
        platform::reset_allocation_faults();
        return result;
    }
    // Names of the traced steps of the last run, in the order they were recorded.
    std::vector<std::string> steps() const {
        std::vector<std::string> names;
        for (const TvTraceEntry& e : TvTraceSteps()) names.push_back(e.step);
        return names;
    }
    // Takes the first entry with that name; a step that was never traced adds a test failure and
    // gives 0, so a renamed step shows up instead of faulting the first allocation.
    uint64_t allocations_before(const std::string& step) const {
        for (const TvTraceEntry& e : TvTraceSteps())
            if (e.step == step) return e.allocations_before;
        ADD_FAILURE() << "no step " << step;
        return 0;
    }
    // The error log lives in the program folder; an absent log reads as an empty string, as the
    // "log() == \"\"" checks rely on.
    std::string log() const { return dir_.read_file(TV_ERROR_LOG_NAME); }

    testsupport::TempDir dir_;
    testsupport::VirtualClockScope clock_;

private:
    // Working directory at SetUp.
    std::filesystem::path previous_;
};

TEST_F(Program, StartsAndShutsDownInItsFixedOrder) {
    // Live framework heap blocks before the run, so the check below proves shutdown freed
    // everything the run allocated.
    const int64_t blocks = OmLiveHeapBlocks();
    // The pointer starts away from the corner so the checks prove the run moved it.
    platform::set_cursor_pos(7, 9);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(platform::cursor_pos().x, 0) << "the pointer is put at the screen's corner";
    EXPECT_EQ(platform::cursor_pos().y, 0);
    EXPECT_EQ(OmLiveHeapBlocks(), blocks) << "framework heap blocks left after shutdown";
    // The expected trace begins with the framework start and one step per registration entry: a
    // treat_as entry traces as "treat-as <name>", any other as "register <name>", with " (not
    // built)" added when register_classes is false.
    std::vector<std::string> expected = {"framework start", "class registration"};
    for (const TvRegistrationStep& step : TvRegistrationOrder()) {
        if (step.kind == TvRegistrationKind::treat_as)
            expected.push_back(std::string("treat-as ") + step.name);
        else
            expected.push_back(std::string("register ") + step.name +
                               (step.register_classes ? "" : " (not built)"));
    }
    // After registration the start-up steps run up to the front end, then shutdown releases things
    // roughly in reverse.
    for (const char* step : {"component libraries",
                             "machine game id",
                             "command line",
                             "instance check",
                             "error log",
                             "window components",
                             "settings sheet",
                             "settings storage",
                             "settings file",
                             "window",
                             "language strings",
                             "video init",
                             "video modes",
                             "video start",
                             "cursor hidden",
                             "game set-up",
                             "pilots",
                             "input",
                             "sound",
                             "network client",
                             "settings record",
                             "front end gamestartup",
                             "front end shutdown",
                             "video stop",
                             "language strings released",
                             "settings saved",
                             "settings released",
                             "cursor shown",
                             "window components closed",
                             "framework shutdown"})
        expected.push_back(step);
    // Comparing the whole list makes any added, dropped or reordered step fail.
    EXPECT_EQ(steps(), expected);
    // With one frame the menus run exactly one pass.
    EXPECT_EQ(TvMenuPassCount(), 1);
}

// No fixture is needed: the icon is built in memory only.
TEST(ProgramIcon, ARoundelOnAClearGroundWithSmoothedEdges) {
    const int n = TV_PROGRAM_ICON_SIZE;
    const std::vector<uint32_t> icon = TvProgramIcon(n);
    ASSERT_EQ(icon.size(), size_t(n * n));
    // Pixels are stored row by row, so (x, y) is at y * n + x.
    const auto at = [&](int x, int y) { return icon[size_t(y) * n + x]; };
    EXPECT_EQ(at(0, 0), 0u) << "corners stay transparent";
    EXPECT_EQ(at(n / 2, n / 2), 0xffc8241cu) << "red centre";
    EXPECT_EQ(at(n / 2, n / 2 - n / 4), 0xfff4f4eeu) << "white ring";
    EXPECT_EQ(at(n / 2, 2), 0xff1f3f8fu) << "blue ring";
    // Alpha is the top byte; a pixel an eighth of the way in on the diagonal lies on the roundel's
    // outer edge, where a partial alpha shows the smoothing.
    const uint32_t edge_alpha = at(n / 8, n / 8) >> 24;
    EXPECT_GT(edge_alpha, 0u);
    EXPECT_LT(edge_alpha, 255u) << "the outer edge blends into the ground";
}

// The order is fixed ahead of any run; the start-up test expects these same names in its trace.
TEST_F(Program, RegistrationFollowsTheFixedModuleOrder) {
    std::vector<std::string> names;
    for (const TvRegistrationStep& step : TvRegistrationOrder()) names.push_back(step.name);
    const std::vector<std::string> expected = {"TavrinBSPLandscape",
                                               "TavrinObject",
                                               "TavrinCamera",
                                               "TavrinGame",
                                               "TavrinClientGame",
                                               "TavrinPlane",
                                               "TavrinAIPlane",
                                               "TavrinNetPlane",
                                               "TavrinGroundObject",
                                               "TavrinAIGroundObject",
                                               "TavrinWeapon",
                                               "TavrinMission",
                                               "Win32Registry",
                                               "Win32OSExt",
                                               "Win32Dx5StreamedMusic",
                                               "Win32RedBookMusic",
                                               "Win32Dx7DirectMusic",
                                               "Win32OS",
                                               "OmLgParticles",
                                               "OmLgRenderer",
                                               "DX5InputDevice",
                                               "display",
                                               "containers",
                                               "sound",
                                               "SoundDevice=Win32Dx6SoundControl2",
                                               "crypto",
                                               "web",
                                               "input",
                                               "maths",
                                               "memory",
                                               "network",
                                               "system",
                                               "storage",
                                               "text",
                                               "OmAerovantClient",
                                               "OmBezierCurve"};
    EXPECT_EQ(names, expected);
}

TEST_F(Program, EachStartFailureShowsItsMessageAndReturnsMinusOne) {
    // A clean run first, so the trace holds each step's allocation count for the fault points
    // below.
    ASSERT_EQ(run(), 0);
    struct Failure {
        const char* step;
        const char* title;
        const char* text;
        // Checked in the log only, after the title-and-text line.
        const char* log_line; // a further line the failing step writes, or null
    };
    // The title and text come from language strings that lack these entries, so the missing-string
    // texts are what the player sees.
    const std::string no_title = "STRING \"aerovanterror\" NOT IN FILE";
    const Failure failures[] = {
        {"framework start", TV_ERROR_TITLE, TV_FRAMEWORK_FAILED_TEXT, nullptr},
        {"window components", TV_ERROR_TITLE, TV_WINDOW_COMPONENTS_FAILED_TEXT, "aerovantnet line"},
        {"settings sheet", TV_ERROR_TITLE, TV_SHEET_FAILED_TEXT, nullptr},
        {"settings storage", TV_ERROR_TITLE, TV_STORAGE_FAILED_TEXT, nullptr},
        {"video init", no_title.c_str(), "STRING \"couldnotstartvideo\" NOT IN FILE",
         "tvdivideo line"},
    };
    std::vector<uint64_t> points;
    // All fault points are read from the clean run before any failing run replaces the trace.
    for (const Failure& f : failures) points.push_back(allocations_before(f.step) + 1);
    for (size_t i = 0; i < std::size(failures); ++i) {
        const Failure& f = failures[i];
        SCOPED_TRACE(f.step);
        // Each case starts without a log or settings file, so the checks see only that run's
        // output.
        std::filesystem::remove(dir_ / TV_ERROR_LOG_NAME);
        std::filesystem::remove(dir_ / "aerovant.ini");
        CaptureStderr();
        EXPECT_EQ(run("", 1, points[i]), -1);
        const std::string err = GetCapturedStderr();
        // Headless, the message box is printed on standard error as "title: text".
        EXPECT_NE(err.find(std::string(f.title) + ": " + f.text), std::string::npos) << err;
        // Nothing is saved after a failed start.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "aerovant.ini"));
        // Only the first case, the framework start itself, fails before the log could be opened.
        if (i == 0) {
            // The framework never started, and the log was never opened.
            EXPECT_EQ(steps().back(), "start abandoned");
            EXPECT_FALSE(std::filesystem::exists(dir_ / TV_ERROR_LOG_NAME));
            continue;
        }
        // Every later failure still goes through the full shutdown.
        EXPECT_EQ(steps().back(), "framework shutdown");
        // In the log the title and the text are joined by a space rather than a colon.
        EXPECT_NE(log().find(std::string(f.title) + " " + f.text), std::string::npos) << log();
        if (f.log_line) {
            EXPECT_NE(log().find(f.log_line), std::string::npos) << log();
        }
    }
}

TEST_F(Program, WithoutTheMenuDataTheProgramEndsWithItsErrorAfterANormalShutdown) {
    for (const char* missing : {"mouse.ini", "pointer.png"}) {
        SCOPED_TRACE(missing);
        // The data is rewritten each pass so that only the one named file is missing.
        menutest::write_menu_data(dir_);
        std::filesystem::remove(dir_ / missing);
        CaptureStderr();
        EXPECT_EQ(run(), -1);
        const std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("Aerovant Error: Couldn't setup HTML browser."), std::string::npos)
            << err;
        EXPECT_NE(log().find("tvnetmenu line"), std::string::npos) << log();
        // The error comes before any menu pass.
        EXPECT_EQ(TvMenuPassCount(), 0);
        EXPECT_EQ(steps().back(), "framework shutdown");
        // Unlike a failed start, this run saves its settings.
        EXPECT_TRUE(std::filesystem::exists(dir_ / "aerovant.ini"));
    }
}

// The second copy leaves before it opens the running copy's error log, and says why, once, on
// standard error, with the program's title: headless, and on a display whose window system
// cannot show the box (none answers at the display's name).
TEST_F(Program, ASecondCopySaysWhyItLeavesWithoutTouchingTheLog) {
    // The running copy's log; it must come out byte for byte unchanged.
    dir_.write_file(TV_ERROR_LOG_NAME, "aerovantnet line 1: the running copy\n");
    // Holding the lock under the window's name makes this process look like the running copy.
    platform::NamedMutex* running = platform::create_named_mutex(TV_WINDOW_NAME);
    ASSERT_NE(running, nullptr);
    // An unset variable is kept as nullopt so that it can be unset again afterwards.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Both display variables are saved because the loop overwrites one and removes the other.
    const std::optional<std::string> display = saved("DISPLAY"), wayland = saved("WAYLAND_DISPLAY");
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless);
        ::setenv("DISPLAY", ":65123", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        // The second pass is not headless and points at a display name that nothing answers, so
        // showing the box fails and the text falls back to standard error.
        platform::set_headless(headless);
        CaptureStderr();
        EXPECT_EQ(run(), -1);
        // Headless is restored before the checks, so a failing check cannot leave later tests
        // trying a display.
        platform::set_headless(true);
        if (display)
            ::setenv("DISPLAY", display->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        if (wayland) ::setenv("WAYLAND_DISPLAY", wayland->c_str(), 1);
        // An exact match proves the message is printed once and nothing else is.
        EXPECT_EQ(GetCapturedStderr(),
                  "Aerovant - Kestrune: Error: A copy of this program is already running\n");
        EXPECT_EQ(log(), "aerovantnet line 1: the running copy\n");
        const std::vector<std::string> s = steps();
        ASSERT_GE(s.size(), 3u);
        // The instance check is third from last, so the run stopped within two steps of it.
        EXPECT_EQ(s[s.size() - 3], "instance check");
    }
    platform::close_named_mutex(running);
}

TEST_F(Program, SettingsAreSavedAndKeptAcrossRuns) {
    // A first start without a file saves what game set-up added, nothing of start-up's own;
    // a "-client" address is still the start command and the server address.
    const std::string first =
        "\n[]\n\n[graphics]\ndrawdistance=600.0\neffectsdetail=1000\n\n[sound]\n";
    // Both command lines must produce the same first file.
    for (const char* command_line : {"", "-client 127.0.0.1"}) {
        SCOPED_TRACE(command_line);
        // Removed in each pass so both are first starts.
        std::filesystem::remove(dir_ / "aerovant.ini");
        ASSERT_EQ(run(command_line), 0);
        EXPECT_EQ(dir_.read_file("aerovant.ini"), first);
    }
    const std::vector<std::string> s = steps();
    // The trace is from the "-client" run, the last one in the loop.
    EXPECT_NE(std::find(s.begin(), s.end(), "front end command:connectto:127.0.0.1"), s.end());
    EXPECT_EQ(TvGetProgramSettings().server_address, "127.0.0.1");

    // The second start, on the saved file, adds the two sections and the address.
    ASSERT_EQ(run("-client 127.0.0.1"), 0);
    // Only a start that reads a saved file adds these two sections and the address.
    EXPECT_EQ(dir_.read_file("aerovant.ini"),
              first + "\n[globalcontrol]\n\n[server]\nipaddress=127.0.0.1\n");

    std::string ini = dir_.read_file("aerovant.ini");
    // A section the program does not know is added by hand, to show it is kept through a load and
    // a save.
    dir_.write_file("aerovant.ini", ini + "\n[cheat]\nboost=1\n");
    ASSERT_EQ(run(), 0);
    ini = dir_.read_file("aerovant.ini");
    EXPECT_NE(ini.find("ipaddress=127.0.0.1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[cheat]\nboost=1"), std::string::npos) << ini;
    // Nothing in this test is an error, so the log stays empty.
    EXPECT_EQ(log(), "");
}

// A settings file that cannot be written (its name taken by a folder, which stops even a user
// who may write anywhere): the run ends normally, and the player is told that the settings
// were not saved, in the box and in the error log.
TEST_F(Program, SettingsThatCannotBeSavedAreToldToThePlayer) {
    // A folder with the settings file's name makes the save fail.
    std::filesystem::create_directory(dir_ / "aerovant.ini");
    CaptureStderr();
    // The failed save does not change the normal result.
    ASSERT_EQ(run(), 0);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(std::string(TV_UNSAVED_TITLE) + ": " + TV_SETTINGS_UNSAVED_TEXT),
              std::string::npos)
        << err;
    // The log holds both the cause and the text of the box.
    EXPECT_NE(log().find("Couldn't save aerovant.ini"), std::string::npos) << log();
    EXPECT_NE(log().find(std::string(TV_UNSAVED_TITLE) + " " + TV_SETTINGS_UNSAVED_TEXT),
              std::string::npos)
        << log();
    EXPECT_EQ(steps().back(), "framework shutdown");
}

TEST_F(Program, AVideoModeOutsideTheListFallsBackToTheFirstOnce) {
    // Covers a mode past the end of the list and one below it.
    for (const char* mode : {"99", "-1"}) {
        SCOPED_TRACE(mode);
        // Only the mode is given; everything else takes its default.
        dir_.write_file("aerovant.ini", std::string("[graphics]\nmode=") + mode + "\n");
        ASSERT_EQ(run(), 0);
        EXPECT_NE(
            log().find(std::string("Video mode outside the mode list: ") + mode + "; using mode 0"),
            std::string::npos)
            << log();
        // The fallback is written back, so the next run starts in mode 0.
        EXPECT_NE(dir_.read_file("aerovant.ini").find("mode=0"), std::string::npos);
        EXPECT_EQ(TvMenuPassCount(), 1);
        ASSERT_EQ(run(), 0);
        // An empty log on the second run shows that the fallback happens once and that the first
        // run's log lines are gone.
        EXPECT_EQ(log(), "");
    }
}

TEST_F(Program, AWindowCloseEndsThroughTheNormalShutdown) {
    // As soon as any front-end step is traced, the observer posts a close to the window found by
    // its name.
    TvSetTraceObserver([](const std::string& step) {
        if (step.starts_with("front end "))
            platform::post_message(platform::find_window(TV_WINDOW_NAME), platform::WM_CLOSE, 0, 0);
    });
    // With -1 frames only the close can end the run.
    ASSERT_EQ(run("", -1), 0);
    // The close arrives before the menus finish a pass.
    EXPECT_EQ(TvMenuPassCount(), 0);
    // The close goes through the normal shutdown, so settings are still saved.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "aerovant.ini"));
    EXPECT_EQ(steps().back(), "framework shutdown");
}

TEST_F(Program, HostStartsTheServerProgramBesideIt) {
    // Absent: the attempt is logged and the connection still goes to this machine.
    ASSERT_EQ(run("-host"), 0);
    EXPECT_NE(log().find("Couldn't start the server program"), std::string::npos) << log();
    EXPECT_NE(std::find(steps().begin(), steps().end(), "front end command:connectto:localhost"),
              steps().end());

    // The server program is looked for beside the program itself.
    const std::string server = dir_ / TV_SERVER_PROGRAM_NAME;
    // The script writes its arguments to a temporary file and then renames it, so the wait loop
    // below never reads a half-written file.
    dir_.write_file(TV_SERVER_PROGRAM_NAME,
                    "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/server-args.tmp\"\n"
                    "mv \"$(dirname \"$0\")/server-args.tmp\" \"$(dirname \"$0\")/server-args\"\n");
    // Mode 0755 makes the script executable.
    ASSERT_EQ(chmod(server.c_str(), 0755), 0);
    // With "-client" as well, the client's address is the one kept in the settings.
    ASSERT_EQ(run("-client 10.0.0.9 -host"), 0);
    EXPECT_EQ(log(), "");
    // The server runs detached: wait for the file it writes.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_ / "server-args"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // These are the arguments the program gives the server; the client address is not among them.
    EXPECT_EQ(dir_.read_file("server-args"), "-country 1 -name Aerovant\n");
    EXPECT_NE(dir_.read_file("aerovant.ini").find("ipaddress=10.0.0.9"), std::string::npos);
}

} // namespace
