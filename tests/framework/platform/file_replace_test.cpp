// A file replaced whole: the new one takes its place only once it is all written; a failure at
// any point leaves the old one, byte for byte, and nothing beside it.
#include "framework/platform/file_replace.h"
#include "platform/paths.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/framework_fixture.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class FileReplaceTest : public testsupport::FrameworkTest {
protected:
    FileReplaceTest() {
        platform::set_drive_root('t', tree_.path());
        storage_ = testsupport::module_object<IFileStorage>(Win32Storage_GetClassObject,
                                                            CLSID_Win32Storage, IID_IFileStorage);
        tree_.write_file("Kept/Pilots.ini", old_text);
        tree_.make_dir("Kept/folder.ini");
    }
    ~FileReplaceTest() override { platform::set_drive_root('t', ""); }
    void TearDown() override {
        storage_.reset();
        FrameworkTest::TearDown();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(tree_ / "Kept"))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    const std::string old_text = "[Character1]\nforenames=Kit\n";
    const std::vector<std::string> old_names = {"Pilots.ini", "folder.ini"};
    testsupport::TempDir tree_;
    ComRef<IFileStorage> storage_;
};

TEST_F(FileReplaceTest, TheNewFileTakesTheOldOnesPlaceWhole) {
    const std::string text(5000, 'n');
    ASSERT_EQ(OmReplaceFile(storage_.get(), "/dev/drive-t/kept/pilots.ini", OM_OPEN_TEXT,
                            text.data(), uint32_t(text.size())),
              OM_S_OK);
    EXPECT_EQ(tree_.read_file("Kept/Pilots.ini"), text);
    EXPECT_EQ(names(), old_names);
    ASSERT_EQ(OmReplaceFile(storage_.get(), "/dev/drive-t/kept/new.ini", OM_OPEN_BINARY, "made", 4),
              OM_S_OK);
    EXPECT_EQ(tree_.read_file("Kept/new.ini"), "made");
}

TEST_F(FileReplaceTest, AFailureAnywhereKeepsTheOldFileAndLeavesNothingBeside) {
    const std::string text(5000, 'n');
    const auto replace = [&](const char* path) {
        return OmReplaceFile(storage_.get(), path, OM_OPEN_TEXT, text.data(),
                             uint32_t(text.size()));
    };
    // The disk fills while the new file is written (in the buffer's last flush too).
    for (uint64_t room : {uint64_t(0), uint64_t(100), uint64_t(4999)}) {
        SCOPED_TRACE(room);
        const testsupport::ChildRun full = testsupport::run_with_file_size_limit(
            room, [&] { return replace("/dev/drive-t/kept/pilots.ini") == OM_E_FAIL ? 0 : 1; });
        EXPECT_EQ(full.exit_code, 0);
        EXPECT_EQ(tree_.read_file("Kept/Pilots.ini"), old_text);
        EXPECT_EQ(names(), old_names);
    }
    // The writer fails after some bytes.
    EXPECT_EQ(OmReplaceFile(storage_.get(), "/dev/drive-t/kept/pilots.ini", OM_OPEN_TEXT,
                            [](IByteStream* stream) {
                                stream->Write("half", 4, nullptr);
                                return OM_E_FAIL;
                            }),
              OM_E_FAIL);
    // The name cannot be taken (a folder holds it).
    EXPECT_EQ(replace("/dev/drive-t/kept/folder.ini"), OM_E_FAIL);
    // The new file cannot be made (no such folder).
    EXPECT_EQ(replace("/dev/drive-t/nowhere/pilots.ini"), OM_E_FAIL);
    EXPECT_EQ(tree_.read_file("Kept/Pilots.ini"), old_text);
    EXPECT_EQ(names(), old_names);
    EXPECT_TRUE(std::filesystem::is_directory(tree_ / "Kept/folder.ini"));
}

} // namespace
