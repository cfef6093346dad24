// sign_data_set: signs the data files of a game folder into a secured data-file set (the list
// enciphered, its signature and the public key) and checks a signed folder.
#include "framework/core/com_ref.h"
#include "framework/core/framework_startup.h"
#include "framework/crypto/secure_storage.h"
#include "framework/crypto/secure_storage_create.h"
#include "program/module_groups.h"
#include "tools/sign_data_set/plain_list.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Printed to stderr, with exit status 2, whenever parse rejects the command line.
constexpr char kUsage[] =
    "usage: sign_data_set [options] <game folder> <plain list>\n"
    "\n"
    "Signs the files that <plain list> names, relative to <game folder> (the folder the game\n"
    "runs in), and writes the secured set there. The list is an INI text with the sections\n"
    "[warning], [secure] and [encrypt]; each key is a file path as the game opens it, with '/'\n"
    "separators, each value BINARY or TEXT. [warning] and [secure] files are checksummed;\n"
    "[encrypt] files are enciphered in place (the plain file is kept as <file>.bak) and come\n"
    "back 8-16 bytes longer, so only binary files that allow trailing bytes belong there.\n"
    "\n"
    "options:\n"
    "  --list NAME        the enciphered list (default data/demo1.bin)\n"
    "  --public-key NAME  the public key (default data/demo2.bin)\n"
    "  --signature NAME   the signature (default data/demo3.bin)\n"
    "  --list-pass TEXT   the list pass phrase (default: the game's)\n"
    "  --sign-pass TEXT   the signing pass phrase (default: the built-in one)\n"
    "  --check            sign nothing: open every listed file through the signed set and\n"
    "                     report what the game would get\n";

// The game's list pass phrase: the game opens its set with it.
constexpr char kGameListPassPhrase[] = "cloudr1der";

// Command-line settings: folder and plain_list come only from positional arguments, while the
// three set names and the list pass phrase keep these defaults unless an option replaces them.
struct Options {
    std::string folder, plain_list;
    std::string list = "data/demo1.bin", public_key = "data/demo2.bin",
                signature = "data/demo3.bin";
    std::string list_pass = kGameListPassPhrase, sign_pass;
    bool check = false;
};

// Walks argv once: a value option consumes the next argument, --check sets a flag, and the first
// two other arguments fill folder and then plain_list. For example, "--check game list.ini" gives
// check true, folder "game" and plain_list "list.ini". It fails on an unknown --option, a third
// positional or fewer than two positionals.
bool parse(int argc, char** argv, Options& o) {
    std::string* positional[] = {&o.folder, &o.plain_list};
    size_t next = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* value = arg == "--list"         ? &o.list
                             : arg == "--public-key" ? &o.public_key
                             : arg == "--signature"  ? &o.signature
                             : arg == "--list-pass"  ? &o.list_pass
                             : arg == "--sign-pass"  ? &o.sign_pass
                                                     : nullptr;
        if (value) {
            // A value option given as the last argument has nothing to take, so the whole command
            // line is rejected.
            if (++i == argc) return false;
            *value = argv[i];
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg.starts_with("--") || next == 2) {
            return false;
        } else {
            *positional[next++] = arg;
        }
    }
    // Fewer than two positionals leaves folder or plain_list unset, so that is rejected too.
    return next == 2;
}

// Copies text into a fixed path buffer of the secure set; the terminator needs a byte, so a text
// of OM_MAX_PATH - 1 characters fits and one of OM_MAX_PATH characters is refused.
bool fill(char (&out)[OM_MAX_PATH], const std::string& text, const char* what) {
    if (text.size() >= OM_MAX_PATH) {
        std::fprintf(stderr, "sign_data_set: the %s is longer than %u characters\n", what,
                     OM_MAX_PATH - 1);
        return false;
    }
    std::snprintf(out, sizeof out, "%s", text.c_str());
    return true;
}

// Unlike fill, a pass phrase may use the whole capacity, because its length is stored separately
// and no terminator is copied; bytes past length keep what the buffer held, which is zero in run's
// value-initialised set.
bool fill_pass(uint8_t (&out)[kSecurePassPhraseCapacity], uint32_t& length, const std::string& text,
               const char* what) {
    if (text.size() > kSecurePassPhraseCapacity) {
        std::fprintf(stderr, "sign_data_set: the %s is longer than %u bytes\n", what,
                     kSecurePassPhraseCapacity);
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    length = uint32_t(text.size());
    return true;
}

// What the game gets for each listed file; true when every file opens as listed.
bool check_set(const PlainList& list, const SecureFileSet& set) {
    // Opens the signed set through a secure storage, then opens each listed file through that
    // storage's file interface, reading the storage status after each open to classify the
    // outcome.
    ComRef<ISecureStorage> secure;
    ComRef<IFileStorage> files;
    if (OmCreate(CLSID_SecureStorage, IID_ISecureStorage, secure.put()) < 0 ||
        secure->OpenFileSet(nullptr, "", &set) < 0 ||
        secure->QueryInterface(IID_IFileStorage, files.put_void()) < 0) {
        std::fprintf(stderr, "sign_data_set: cannot make the secure storage\n");
        return false;
    }
    bool all_good = true;
    for (const PlainListEntry& e : list.entries) {
        const uint32_t kind = e.form == "TEXT" ? OM_OPEN_TEXT : OM_OPEN_BINARY;
        ComRef<IByteStream> stream;
        const OmResult r = files->Open(e.path.c_str(), OM_OPEN_READ, kind, stream.put());
        // Zeroed first, so status[0] holds only what GetStatus reports for the open just made.
        uint32_t status[2] = {};
        secure->GetStatus(nullptr, status);
        const char* outcome;
        // The tests run in this order, so a file whose set reports it as not listed is printed NOT
        // LISTED whatever Open returned.
        if (status[0] == OM_SECURE_NOT_LISTED)
            outcome = "NOT LISTED (the set does not verify, or was signed from another list)";
        else if (r == OM_S_INTEGRITY_FAILED)
            outcome = "CHANGED (opens with the damaged-installation warning)";
        else if (r < 0)
            outcome = "REFUSED (changed or missing)";
        else
            outcome = status[0] == OM_SECURE_ENCRYPT ? "ok (deciphered)" : "ok";
        // Only the two ok outcomes begin with "ok", so a CHANGED file counts as a failure even
        // when it opens.
        const bool good = std::strncmp(outcome, "ok", 2) == 0;
        all_good = all_good && good;
        std::printf("%-8s %-40s %s\n", e.section.c_str(), e.path.c_str(), outcome);
    }
    return all_good;
}

// A failed build names the file it could not write (a full disk), when that was the failure.
void report_failure(ISecureStorageCreate* creator, OmResult r) {
    // creator is null when OmCreate itself failed; then no name is asked for and only the result
    // code is printed.
    char unwritten[OM_MAX_PATH] = "";
    ComRef<ISecureStorageCreateStatus> status;
    // A name that does not fit leaves the buffer empty.
    if (creator && creator->QueryInterface(IID_ISecureStorageCreateStatus, status.put_void()) >= 0)
        status->GetUnwrittenFile(unwritten, sizeof unwritten);
    if (unwritten[0])
        std::fprintf(stderr, "sign_data_set: could not write %s (0x%08X); nothing was signed\n",
                     unwritten, uint32_t(r));
    else
        std::fprintf(stderr, "sign_data_set: signing failed (0x%08X)\n", uint32_t(r));
}

// Creates the framework storage and property sheet, fills the set description, reads the plain
// list, and then either checks the existing set or builds a new one and checks it; the exit code
// is 0 only when every listed file opens as listed.
int run(const Options& o) {
    ComRef<IFileStorage> storage;
    ComRef<IPropertySheet> sheet;
    if (OmCreate(CLSID_FileStorage, IID_IFileStorage, storage.put()) < 0 ||
        OmCreate(CLSID_PropertySheet, IID_IPropertySheet, sheet.put()) < 0) {
        std::fprintf(stderr, "sign_data_set: the framework's components are missing\n");
        return 1;
    }
    // The game opens its files relative to its folder: so does everything below.
    std::error_code ec;
    // Resolved before the directory changes, so a relative list path still means one relative to
    // where the tool was started.
    const std::string plain_list = std::filesystem::absolute(o.plain_list, ec).string();
    // From here on the set names and the files named in the list are taken relative to the game
    // folder, just as the game opens them.
    std::filesystem::current_path(o.folder, ec);
    if (ec) {
        std::fprintf(stderr, "sign_data_set: cannot enter %s: %s\n", o.folder.c_str(),
                     ec.message().c_str());
        return 1;
    }

    // Value-initialised, so the unused bytes of every name and pass phrase buffer are zero.
    SecureFileSet set{};
    if (!fill(set.plain_list_name, plain_list, "plain list path") ||
        !fill(set.list_name, o.list, "list name") ||
        !fill(set.signature_name, o.signature, "signature name") ||
        !fill(set.public_key_name, o.public_key, "public key name") ||
        !fill_pass(set.list_pass_phrase, set.list_pass_phrase_length, o.list_pass,
                   "list pass phrase") ||
        !fill_pass(set.signing_pass_phrase, set.signing_pass_phrase_length, o.sign_pass,
                   "signing pass phrase"))
        return 1;

    const PlainList list = ReadPlainList(storage.get(), sheet.get(), plain_list);
    // --check builds nothing and does not look at the list's problems; it reports on the set
    // already in the folder.
    if (o.check) return check_set(list, set) ? 0 : 1;
    // Any problem found in the list stops the run before a creator is made, so no file is
    // enciphered or signed.
    if (!list.problems.empty()) {
        for (const std::string& problem : list.problems)
            std::fprintf(stderr, "sign_data_set: %s\n", problem.c_str());
        std::fprintf(stderr, "sign_data_set: nothing was signed\n");
        return 1;
    }

    ComRef<ISecureStorageCreate> creator;
    OmResult r = OmCreate(CLSID_SecureStorageCreate, IID_ISecureStorageCreate, creator.put());
    // Each step runs only when the one before succeeded, so r holds the first failure.
    if (r >= 0) r = creator->SetBasePath("");
    if (r >= 0) r = creator->Build(&set);
    if (r < 0) {
        report_failure(creator.get(), r);
        return 1;
    }
    std::printf("signed %zu files: list %s, signature %s, public key %s\n", list.entries.size(),
                o.list.c_str(), o.signature.c_str(), o.public_key.c_str());
    // The fresh set is checked at once, so a build that succeeds still exits 1 if any listed file
    // does not open as listed.
    return check_set(list, set) ? 0 : 1;
}

} // namespace

// The command line is parsed before the framework starts, so a bad one exits 2 without startup;
// once startup succeeds, OmShutdown is reached on every path.
int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (OmStartup() < 0) {
        std::fprintf(stderr, "sign_data_set: the framework does not start\n");
        return 1;
    }
    OmRegisterAllModuleGroups(OmGetObjectManager());
    const int status = run(options);
    OmShutdown();
    return status;
}
