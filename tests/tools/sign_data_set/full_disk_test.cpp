// sign_data_set on a full disk: it names the file it could not write, says nothing was signed
// and fails.
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Files of a game folder and the plain list that signs them.
struct Folder {
    const char* what;
    std::string list;
    std::vector<std::pair<std::string, std::string>> files;
    const char* unwritten; // the file the tool must name
};

Folder large_enciphered_file() {
    return {"an enciphered file",
            "[encrypt]\ndata/model.bin=BINARY\n",
            {{"data/model.bin", std::string(6000, 'm')}},
            "data/model.bin"};
}

// Enough listed files that the enciphered list outgrows the room left.
Folder long_list() {
    Folder folder{"the list", "[warning]\n", {}, "data/demo1.bin"};
    for (int i = 0; i < 300; ++i) {
        const std::string name = "data/sound/effect" + std::to_string(i) + ".wav";
        folder.list += name + "=BINARY\n";
        folder.files.emplace_back(name, "RIFF " + std::to_string(i));
    }
    return folder;
}

TEST(SignDataSetOnAFullDisk, NamesTheFileItCouldNotWriteAndSignsNothing) {
    for (const Folder& folder : {large_enciphered_file(), long_list()}) {
        SCOPED_TRACE(folder.what);
        testsupport::TempDir dir;
        for (const auto& [name, contents] : folder.files) dir.write_file("game/" + name, contents);
        dir.write_file("list.ini", folder.list);
        const std::string game = dir / "game", list = dir / "list.ini";
        // The tool's standard output joins its standard error, which the run captures.
        const testsupport::ChildRun run = testsupport::run_with_file_size_limit(4096, [&] {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            ::execl(CORVEL_SIGN_DATA_SET, CORVEL_SIGN_DATA_SET, game.c_str(), list.c_str(),
                    static_cast<char*>(nullptr));
            return 127;
        });
        EXPECT_EQ(run.exit_code, 1) << run.error_output;
        EXPECT_NE(run.error_output.find(std::string("could not write ") + folder.unwritten),
                  std::string::npos)
            << run.error_output;
        EXPECT_FALSE(std::regex_search(run.error_output, std::regex("signed [0-9]+ files")))
            << run.error_output;
    }
}

} // namespace
