// Programs started through posix_spawn. Detached children get a session of their own, so they
// outlive the program and its terminal; they are reaped whenever another program is started.
#include "platform/os/spawn.h"

#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Shared by every spawn: the detached children still to be reaped, and the program that overrides
// the opener.
struct SpawnState {
    std::mutex lock;
    std::vector<pid_t> detached;
    std::string shell_open_override;
};

SpawnState& state() {
    static SpawnState s;
    return s;
}

void reap_finished_children() {
    std::lock_guard guard(state().lock);
    std::erase_if(state().detached, [](pid_t pid) {
        int status;
        // With WNOHANG, a result of 0 means still running and the pid is kept. The child's pid,
        // meaning it was reaped, or -1 for an error both drop it.
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

bool is_executable_file(const std::string& path) {
    // Only regular files with execute permission pass, so directories are rejected.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// Returns 0 or an errno-style code. argv is passed as-is, so the caller supplies argv[0]. Detached
// children get a new session and are recorded for later reaping instead of being waited for.
int spawn_program(std::string_view path, const std::vector<std::string>& argv, bool wait,
                  int* exit_code, std::string_view output) {
    reap_finished_children();
    std::string program = resolve_path(path);
    std::vector<char*> args;
    // These pointers point into argv's strings, which outlive posix_spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (int e = posix_spawnattr_init(&attributes)) return e;
    if (!wait) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    posix_spawn_file_actions_t actions;
    if (int e = posix_spawn_file_actions_init(&actions)) {
        posix_spawnattr_destroy(&attributes);
        return e;
    }
    const std::string output_path(output);
    if (!output_path.empty()) {
        // The file is checked here, so that one that cannot be made is this call's failure
        // and not a program that ends at once.
        const int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int e = errno;
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            return e;
        }
        ::close(fd);
        // The file already exists and was truncated by the check above, so the child reopens it
        // without O_CREAT.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                         O_WRONLY | O_TRUNC, 0644);
        // Stderr goes to the same file as stdout.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error) return error;

    if (!wait) {
        std::lock_guard guard(state().lock);
        state().detached.push_back(pid);
        return 0;
    }
    int status = 0;
    // Retries on EINTR. Any other failure returns its errno, and exit_code is left unset.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return errno;
    // A child killed by a signal reports 128 plus the signal number; for example, SIGKILL (9)
    // gives 137.
    if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

std::string find_in_path(std::string_view name) {
    if (name.empty()) return {};
    // A name containing a slash is checked as given and not searched. Without PATH a default list
    // is used.
    if (name.find('/') != std::string_view::npos) {
        std::string direct(name);
        return is_executable_file(direct) ? direct : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        // An empty PATH entry means the current directory. For example, PATH "/a::/b" tries
        // /a/name, ./name and /b/name in turn.
        std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

void set_shell_open_program(std::string path) {
    std::lock_guard guard(state().lock);
    state().shell_open_override = std::move(path);
}

std::string shell_open_program() {
    {
        std::lock_guard guard(state().lock);
        // A non-empty override wins. Otherwise xdg-open is searched for in PATH, giving an empty
        // string when it is not found.
        if (!state().shell_open_override.empty()) return state().shell_open_override;
    }
    return find_in_path("xdg-open");
}

} // namespace platform
