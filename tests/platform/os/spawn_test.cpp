// Starting programs: waiting, detaching and the failures the caller must tell apart.
#include "platform/os/spawn.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace platform;

// Writes a file into the temporary directory, gives its owner read, write and execute rights only,
// and returns its full path.
class SpawnTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) {
        dir_.write_file(name, body);
        std::filesystem::permissions(dir_ / name, std::filesystem::perms::owner_all);
        return dir_ / name;
    }
    testsupport::TempDir dir_;
};

TEST_F(SpawnTest, WaitingReturnsTheExitStatusAndPassesTheArguments) {
    // The script writes "$0" and each argument followed by '|' into the file named by $1, then
    // exits with 7.
    std::string s = script("args.sh", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$1\"\nexit 7\n");
    int code = -1;
    std::string out = dir_ / "out.txt";
    ASSERT_EQ(spawn_program(s, {"/bin/sh", out, "two words"}, true, &code), 0);
    EXPECT_EQ(code, 7);
    // The first list entry is argv[0] and does not show, since the interpreter gets the script
    // path as $0; "two words" stays a single argument.
    EXPECT_EQ(dir_.read_file("out.txt"), s + "|" + out + "|two words|");
}

TEST_F(SpawnTest, FailuresReportTheirErrno) {
    // The missing file gives ENOENT, and a runnable file with no interpreter line gives ENOEXEC.
    EXPECT_EQ(spawn_program(dir_ / "missing", {" "}, true), ENOENT);
    std::string not_a_program = script("plain.txt", "just text, no interpreter line\n");
    EXPECT_EQ(spawn_program(not_a_program, {" "}, true), ENOEXEC);
    // Written without execute permission, hence EACCES.
    dir_.write_file("noexec.sh", "#!/bin/sh\n");
    EXPECT_EQ(spawn_program(dir_ / "noexec.sh", {" "}, true), EACCES);
}

// The program's standard output and error go to the file named (made anew each time), not to
// this program's; a file that cannot be made is the call's failure.
TEST_F(SpawnTest, OutputGoesToTheFileNamed) {
    std::string s = script("talk.sh", "#!/bin/sh\necho to-stdout\necho to-stderr >&2\n");
    // The file is longer than the new output, so equality below shows the file was truncated.
    dir_.write_file("out.log", "an older run's text that is longer than the new\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(spawn_program(s, {" "}, true, nullptr, std::string(dir_ / "out.log")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dir_.read_file("out.log"), "to-stdout\nto-stderr\n");
    EXPECT_EQ(spawn_program(s, {" "}, true, nullptr, std::string(dir_ / "no/such/dir/out.log")),
              ENOENT);
}

TEST_F(SpawnTest, DetachedProgramsRunOnWithoutWaiting) {
    // The script sleeps 0.2 s before writing the marker, so a call that waited would find it
    // already there.
    std::string s = script("slow.sh", "#!/bin/sh\nsleep 0.2\necho done > \"$1\"\n");
    std::string marker = dir_ / "marker";
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(spawn_program(s, {" ", marker}, false), 0);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the call did not wait";
    // Polls every 10 ms, for at most 20 seconds.
    while (!std::filesystem::exists(marker) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(SpawnTest, ProgramsAreFoundOnThePath) {
    // A name missing from every path directory, or an empty one, yields "".
    EXPECT_EQ(find_in_path("sh").empty(), false);
    EXPECT_EQ(find_in_path("no-such-program-anywhere"), "");
    EXPECT_EQ(find_in_path(""), "");
    set_shell_open_program("/bin/true");
    EXPECT_EQ(shell_open_program(), "/bin/true");
    // Put back to empty once the setting has been checked.
    set_shell_open_program("");
}

} // namespace
