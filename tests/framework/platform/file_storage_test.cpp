// File storage on a temporary tree reached through a drive letter, mixed case and '\'.
#include "framework/containers/property_sheet.h"
#include "framework/platform/file_storage.h"
#include "platform/paths.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/framework_fixture.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

namespace {

// Drive letter 't' is mapped to the temporary tree, so "/dev/drive-t/..." paths reach it. The tree
// holds Camel.ini (17 bytes), "four" (the 4 bytes "1234") and an empty folder.
class FileStorageTest : public testsupport::FrameworkTest {
protected:
    FileStorageTest() {
        platform::set_drive_root('t', tree_.path());
        storage_ = testsupport::module_object<IFileStorage>(Win32Storage_GetClassObject,
                                                            CLSID_Win32Storage, IID_IFileStorage);
        tree_.write_file("Data/Planes/Camel.ini", "[Camel]\nspeed=90\n");
        tree_.write_file("Data/four", "1234");
        tree_.make_dir("Data/Empty");
    }
    // The destructor body runs before tree_ is destroyed, so the drive is unmapped while the
    // folder still exists.
    ~FileStorageTest() override { platform::set_drive_root('t', ""); }
    void TearDown() override {
        storage_.reset();
        FrameworkTest::TearDown();
    }

    // Checks the open result against expected, with the path as the failure message. On failure
    // the returned ComRef is empty.
    ComRef<IByteStream> open(const char* path, uint32_t mode, OmResult expected = 0) {
        ComRef<IByteStream> stream;
        EXPECT_EQ(storage_->Open(path, mode, OM_OPEN_BINARY, stream.put()), expected) << path;
        return stream;
    }
    // Read's result is ignored because the last, short read reports OM_E_ENDOFSTREAM together with
    // a valid count. The loop stops at the first read shorter than 64 bytes. "<no stream>" makes a
    // failed open show up in the comparison.
    std::string read_all(const char* path) {
        ComRef<IByteStream> s = open(path, OM_OPEN_READ);
        if (!s) return "<no stream>";
        std::string out;
        char buffer[64];
        uint32_t done = 0;
        do {
            s->Read(buffer, sizeof buffer, &done);
            out.append(buffer, done);
        } while (done == sizeof buffer);
        return out;
    }
    // The stream is closed when s goes out of scope, so the bytes are in the file once write
    // returns.
    void write(const char* path, uint32_t mode, const std::string& text) {
        ComRef<IByteStream> s = open(path, mode);
        if (s) {
            EXPECT_EQ(s->Write(text.data(), uint32_t(text.size()), nullptr), 0);
        }
    }

    testsupport::TempDir tree_;
    ComRef<IFileStorage> storage_;
};

// The drive letter, the letter case of each name and '\' separators all reach the same file,
// Data/Planes/Camel.ini.
TEST_F(FileStorageTest, OpensThroughDriveFormsCaseAndBackslashes) {
    const char* same_file[] = {"/dev/drive-t/Data/Planes/Camel.ini",
                               "/dev/drive-T/data/PLANES/camel.INI",
                               "/dev/drive-t/data\\planes\\CAMEL.ini"};
    for (const char* path : same_file) EXPECT_EQ(read_all(path), "[Camel]\nspeed=90\n") << path;
}

// Changes into the tree so a relative path resolves inside it, then changes back to the directory
// it started in.
TEST_F(FileStorageTest, RelativePathsStartAtTheCurrentDirectory) {
    std::string before = platform::resolve_path(".");
    ASSERT_EQ(platform::change_dir(tree_.path()), 0);
    EXPECT_EQ(read_all("data/planes/camel.ini"), "[Camel]\nspeed=90\n");
    platform::change_dir(before);
}

// A 10-byte read of the 4-byte file returns all 4 bytes with OM_E_ENDOFSTREAM. Later reads return
// 0 bytes with the same code. done is set even at the end, from 99 to 4 and then to 0.
TEST_F(FileStorageTest, ShortReadAtTheEndReportsTheEnd) {
    ComRef<IByteStream> s = open("/dev/drive-t/data/four", OM_OPEN_READ);
    char buffer[10];
    uint32_t done = 99;
    EXPECT_EQ(s->Read(buffer, 10, &done), OM_E_ENDOFSTREAM);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(s->Read(buffer, 10, &done), OM_E_ENDOFSTREAM);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(s->Read(buffer, 1, &done), OM_E_ENDOFSTREAM) << "the single-byte path too";
    EXPECT_EQ(s->Write("x", 1, &done), OM_E_FAIL) << "opened for reading";
}

TEST_F(FileStorageTest, SeekingReportsPositions) {
    ComRef<IByteStream> s = open("/dev/drive-t/data/four", OM_OPEN_READ);
    struct Row {
        int32_t offset;
        uint32_t origin;
        OmResult result;
        uint32_t position;
    };
    // Traced on 4 bytes: end+0 gives 4, end-1 gives 3, start+1 gives 1, and current+2 gives 3.
    // Then current-5 would be -2 and fails. Origin 4 is not valid and fails too.
    const Row rows[] = {{0, OM_SEEK_END, 0, 4},
                        {-1, OM_SEEK_END, 0, 3},
                        {1, OM_SEEK_START, 0, 1},
                        {2, OM_SEEK_CURRENT, 0, 3},
                        {-5, OM_SEEK_CURRENT, OM_E_FAIL, 3},
                        {0, 4, OM_E_FAIL, 3}};
    for (const Row& row : rows) {
        uint32_t position = 99;
        EXPECT_EQ(s->Seek(row.offset, row.origin, &position), row.result) << row.offset;
        if (row.result == 0) {
            EXPECT_EQ(position, row.position) << row.offset;
        }
    }
    // The position is still 3 after the two failed seeks, so the next byte read is '4'.
    char c;
    ASSERT_EQ(s->Read(&c, 1, nullptr), 0);
    EXPECT_EQ(c, '4');
}

// WRITE creates or truncates, and APPEND adds to the end. "NEW.txt" reaches the same file as
// "new.txt". APPEND also creates a missing file.
TEST_F(FileStorageTest, WriteTruncatesAndAppendAddsInEitherKind) {
    write("/dev/drive-t/data/new.txt", OM_OPEN_WRITE, "first\r\n");
    EXPECT_EQ(tree_.read_file("Data/new.txt"), "first\r\n");
    write("/dev/drive-t/data/NEW.txt", OM_OPEN_APPEND, "second\n");
    EXPECT_EQ(tree_.read_file("Data/new.txt"), "first\r\nsecond\n");
    ComRef<IByteStream> text;
    ASSERT_EQ(storage_->Open("/dev/drive-t/data/new.txt", OM_OPEN_WRITE, OM_OPEN_TEXT, text.put()),
              0);
    ASSERT_EQ(text->Write("a\nb", 3, nullptr), 0);
    // Resetting closes the stream, which flushes it before the file is read back.
    text.reset();
    EXPECT_EQ(tree_.read_file("Data/new.txt"), "a\nb") << "text is kept byte for byte";
    write("/dev/drive-t/data/appended", OM_OPEN_APPEND, "made");
    EXPECT_EQ(tree_.read_file("Data/appended"), "made");
}

// Bytes still in the stream's buffer reach the file only at the close: Close tells whether
// they did, where the last Release cannot.
TEST_F(FileStorageTest, CloseReportsBytesThatDidNotReachTheFile) {
    // 300 bytes go out under a 100-byte limit. The buffered Write succeeds, and only Close reports
    // the loss. Codes 10 to 12 keep setup faults apart from the tested outcome, 0 or 1.
    const std::string text(300, 'x');
    const auto write_and_close = [&](const char* path) {
        ComRef<IByteStream> s = open(path, OM_OPEN_WRITE);
        ComRef<IFileStream> file;
        if (!s || s->QueryInterface(IID_IFileStream, file.put_void()) < 0) return 10;
        if (s->Write(text.data(), uint32_t(text.size()), nullptr) < 0) return 11;
        const OmResult closed = file->Close();
        // Closed: nothing more goes through the stream, and it closes once.
        char byte = 0;
        // After Close, every write, read and seek fails, and so does a second Close.
        if (s->Write("y", 1, nullptr) >= 0 || s->Read(&byte, 1, nullptr) >= 0 ||
            s->Seek(0, OM_SEEK_START, nullptr) >= 0 || file->Close() >= 0)
            return 12;
        return closed == OM_S_OK ? 0 : 1;
    };
    EXPECT_EQ(write_and_close("/dev/drive-t/data/whole"), 0);
    EXPECT_EQ(tree_.read_file("Data/whole"), text);
    const testsupport::ChildRun full = testsupport::run_with_file_size_limit(
        100, [&] { return write_and_close("/dev/drive-t/data/cut"); });
    EXPECT_EQ(full.exit_code, 1) << "the buffered write looked whole; the close fails";
    // Exactly the 100 bytes the limit allows reached the file.
    EXPECT_EQ(tree_.read_file("Data/cut").size(), 100u);
}

TEST_F(FileStorageTest, OpenFailures) {
    struct Row {
        const char* path;
        uint32_t mode;
        uint32_t kind;
    };
    // The rows cover a missing file, a missing folder for writing, the drive root, a folder, modes
    // 0 and 4, and kinds 0 and 3.
    const Row rows[] = {{"/dev/drive-t/data/missing", OM_OPEN_READ, OM_OPEN_BINARY},
                        {"/dev/drive-t/nodir/x", OM_OPEN_WRITE, OM_OPEN_BINARY},
                        {"/dev/drive-t", OM_OPEN_READ, OM_OPEN_BINARY},
                        {"/dev/drive-t/data/planes", OM_OPEN_READ, OM_OPEN_BINARY},
                        {"/dev/drive-t/data/four", 0, OM_OPEN_BINARY},
                        {"/dev/drive-t/data/four", 4, OM_OPEN_BINARY},
                        {"/dev/drive-t/data/four", OM_OPEN_READ, 0},
                        {"/dev/drive-t/data/four", OM_OPEN_READ, 3}};
    for (const Row& row : rows) {
        // The output is preset to a non-null value, so the check below shows that Open clears it
        // on failure.
        IByteStream* stream = reinterpret_cast<IByteStream*>(1);
        EXPECT_EQ(storage_->Open(row.path, row.mode, row.kind, &stream), OM_E_FAIL) << row.path;
        EXPECT_EQ(stream, nullptr);
    }
    std::string long_path = "/dev/drive-t/" + std::string(300, 'x');
    ComRef<IByteStream> s;
    EXPECT_EQ(storage_->Open(long_path.c_str(), OM_OPEN_READ, OM_OPEN_BINARY, s.put()), OM_E_FAIL);
}

// Rename replaces an existing target, and the source name no longer opens afterwards. Folders can
// be renamed too, and the new name is then found in any case.
TEST_F(FileStorageTest, RenameReplacesTheTarget) {
    tree_.write_file("Data/target", "old");
    EXPECT_EQ(storage_->Rename("/dev/drive-t/DATA/FOUR", "/dev/drive-t/data/target"), 0);
    EXPECT_EQ(tree_.read_file("Data/target"), "1234");
    EXPECT_EQ(storage_->Rename("/dev/drive-t/data/four", "/dev/drive-t/data/x"), OM_E_FAIL);
    EXPECT_EQ(storage_->Rename("/dev/drive-t/data/empty", "/dev/drive-t/data/Moved"), 0);
    OmFileInfo info{};
    EXPECT_EQ(storage_->GetInfo("/dev/drive-t/data/moved", &info), 0);
    EXPECT_EQ(info.kind, OM_FILE_DIRECTORY);
}

// MakeDirectory fails on an existing name in any case, and under a missing parent. Delete removes
// folders and files but fails on a missing name and on a non-empty folder. Both Reserved methods
// fail.
TEST_F(FileStorageTest, DeleteAndMakeDirectory) {
    EXPECT_EQ(storage_->MakeDirectory("/dev/drive-t/data/Made"), 0);
    EXPECT_EQ(storage_->MakeDirectory("/dev/drive-t/data/made"), OM_E_FAIL) << "exists";
    EXPECT_EQ(storage_->MakeDirectory("/dev/drive-t/nowhere/deeper"), OM_E_FAIL);
    EXPECT_EQ(storage_->Delete("/dev/drive-t/data/MADE"), 0);
    EXPECT_EQ(storage_->Delete("/dev/drive-t/data/made"), OM_E_FAIL) << "gone";
    EXPECT_EQ(storage_->Delete("/dev/drive-t/data/four"), 0);
    OmFileInfo info{};
    EXPECT_EQ(storage_->GetInfo("/dev/drive-t/data/four", &info), OM_E_FAIL);
    EXPECT_EQ(storage_->Delete("/dev/drive-t/data/planes"), OM_E_FAIL) << "not empty";
    EXPECT_EQ(storage_->Reserved1(nullptr, nullptr), OM_E_FAIL);
    EXPECT_EQ(storage_->Reserved2(nullptr, nullptr), OM_E_FAIL);
}

TEST_F(FileStorageTest, GetInfoKindsAndSizes) {
    // Both fields start at 9, so each check shows the field was written. "[Camel]\n" (8) plus
    // "speed=90\n" (9) makes 17 bytes, and a folder reports 0.
    OmFileInfo info{9, 9};
    ASSERT_EQ(storage_->GetInfo("/dev/drive-t/data/planes/camel.ini", &info), 0);
    EXPECT_EQ(info.kind, OM_FILE_REGULAR);
    EXPECT_EQ(info.size, 17u);
    ASSERT_EQ(storage_->GetInfo("/dev/drive-t/data", &info), 0);
    EXPECT_EQ(info.kind, OM_FILE_DIRECTORY);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(storage_->GetInfo("/dev/drive-t/missing", &info), OM_E_FAIL);
}

// Appends "/" to folder names. Each call returns the running count. At stop_after entries it
// returns OM_E_FAIL, and Enumerate stops there and returns that code.
struct Listing {
    std::vector<std::string> entries;
    int stop_after = -1;
    static OmResult collect(const char* name, uint32_t kind, void* context) {
        auto* self = static_cast<Listing*>(context);
        self->entries.push_back(std::string(name) + (kind == OM_FILE_DIRECTORY ? "/" : ""));
        if (int(self->entries.size()) == self->stop_after) return OM_E_FAIL;
        return int32_t(self->entries.size());
    }
};

TEST_F(FileStorageTest, EnumerateListsMatchesInOrder) {
    tree_.write_file("Data/b.INI", "");
    tree_.write_file("Data/a.ini", "");
    struct Row {
        const char* pattern;
        OmResult result;
        std::vector<std::string> entries;
    };
    // Entries come in case-blind alphabetical order, including "./" and "../". Patterns and folder
    // names also match regardless of case. In these rows the result equals the entry count, and no
    // match or a missing folder gives OM_E_NOTHINGENUMERATED.
    const std::vector<Row> rows = {
        {"/dev/drive-t/data/*", 7, {"./", "../", "a.ini", "b.INI", "Empty/", "four", "Planes/"}},
        {"/dev/drive-t/DATA/*.ini", 2, {"a.ini", "b.INI"}},
        {"/dev/drive-t/data/?.ini", 2, {"a.ini", "b.INI"}},
        {"/dev/drive-t/data/f*.*", 1, {"four"}},
        {"/dev/drive-t/data/*.bmp", OM_E_NOTHINGENUMERATED, {}},
        {"/dev/drive-t/nodir/*", OM_E_NOTHINGENUMERATED, {}},
    };
    for (const Row& row : rows) {
        Listing listing;
        EXPECT_EQ(storage_->Enumerate(row.pattern, Listing::collect, &listing), row.result)
            << row.pattern;
        EXPECT_EQ(listing.entries, row.entries) << row.pattern;
    }
    Listing stopped;
    stopped.stop_after = 2;
    EXPECT_EQ(storage_->Enumerate("/dev/drive-t/data/*", Listing::collect, &stopped), OM_E_FAIL);
    EXPECT_EQ(stopped.entries.size(), 2u);
}

// While one storage lives, the class object hands out that same instance.
TEST_F(FileStorageTest, OneServiceObjectAtATime) {
    ComRef<IFileStorage> second = testsupport::module_object<IFileStorage>(
        Win32Storage_GetClassObject, CLSID_Win32Storage, IID_IFileStorage);
    EXPECT_EQ(second.get(), storage_.get());
    storage_.reset();
    // detach gives up the ComRef's pointer so Release's returned count can be checked.
    EXPECT_EQ(second.detach()->Release(), 0u) << "the last reference frees the service";
    storage_ = testsupport::module_object<IFileStorage>(Win32Storage_GetClassObject,
                                                        CLSID_Win32Storage, IID_IFileStorage);
    ASSERT_NE(storage_.get(), nullptr) << "and a later creation makes a new one";
    storage_->AddRef();
    // A count of 1 after AddRef and Release shows storage_ holds the only reference to the new
    // instance.
    EXPECT_EQ(storage_->Release(), 1u);
}

// The input mixes "\r\n" and "\n" and has no final newline. A key before any section lands in
// "[]". In the repeated [S], the later b=3 replaces b=2. The output uses "\n" endings with a blank
// line before each section.
TEST_F(FileStorageTest, PropertySheetRoundTripsThroughFiles) {
    tree_.write_file("Data/in.ini", "a=1\r\n[S]\nb=2\n[S]\nb=3\nc=4");
    ComRef<IPropertySheet> sheet = testsupport::module_object<IPropertySheet>(
        PropertySheet_GetClassObject, CLSID_PropertySheet, IID_IPropertySheet);
    ComRef<IByteStream> in = open("/dev/drive-t/DATA/IN.INI", OM_OPEN_READ);
    ASSERT_EQ(sheet->Load(in.get()), 0);
    in.reset();
    ComRef<IByteStream> out = open("/dev/drive-t/data/out.ini", OM_OPEN_WRITE);
    ASSERT_EQ(sheet->Save(out.get()), 0);
    out.reset();
    EXPECT_EQ(tree_.read_file("Data/out.ini"), "\n[]\na=1\n\n[S]\nb=3\nc=4\n");
}

} // namespace
