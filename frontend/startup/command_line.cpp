// Command-line reading and the server program.
#include "frontend/startup/command_line.h"

#include "framework/core/text_fields.h"
#include "frontend/startup/program_directory.h"
#include "platform/os/spawn.h"

#include <cstdlib>
#include <vector>

// Splits at the last ':', so an address with no colon passes unchecked and "host:7000" checks only
// "7000"; an empty text or ":7000" is refused as naming no host.
bool TvCheckServerAddress(const std::string& address, std::string* why) {
    const auto refuse = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    const size_t colon = address.rfind(':');
    if (address.empty() || colon == 0) return refuse("the address names no host");
    if (colon == std::string::npos) return true;
    const std::string port = address.substr(colon + 1);
    // Digits only and at most five of them, so strtol cannot overflow and signs or blanks are
    // refused; "host:99999" passes here but fails the range test below, as does "host:0".
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return refuse("the port must be a number from 1 to 65535");
    const long number = std::strtol(port.c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return refuse("the port must be a number from 1 to 65535");
    return true;
}

// Each -client or -host replaces start_command, so the last of them decides it; a trailing -client
// with no address after it is skipped, and every -host still counts toward host_requests.
TvCommandLine TvParseCommandLine(const char* text) {
    TvCommandLine result;
    if (!text) return result;
    uint32_t count = OmCountWords(text);
    if (count > TV_COMMAND_LINE_WORDS) count = TV_COMMAND_LINE_WORDS;
    std::vector<std::string> words;
    for (uint32_t i = 0; i < count; ++i) {
        char word[TV_COMMAND_LINE_WORD_SIZE] = {};
        OmGetWord(text, i, word, sizeof word);
        words.emplace_back(word);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (words[i] == "-client" && i + 1 < count) {
            result.start_command = std::string(TV_CONNECT_COMMAND) + words[i + 1];
            result.server_address = words[i + 1];
        }
        if (words[i] == "-host") {
            ++result.host_requests;
            result.start_command = std::string(TV_CONNECT_COMMAND) + "localhost";
        }
    }
    return result;
}

// Skips argv[0]; a null or empty argument becomes a quoted empty word so it survives, e.g.
// {"prog", "a b", ""} gives "a b" in quotes, a blank, then two quote marks.
std::string TvJoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}

int TvStartServerProgram() {
    const std::string path = TvGetProgramDirectory() + TV_SERVER_PROGRAM_NAME;
    // The server's message log goes to a file of its own beside the error log, not into the
    // game's output.
    return platform::spawn_program(path,
                                   {TV_SERVER_PROGRAM_NAME, "-country", "1", "-name", "Aerovant"},
                                   false, nullptr, TvGetProgramDirectory() + TV_SERVER_LOG_NAME);
}
