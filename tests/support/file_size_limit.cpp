// A child process with a cap on the size of its files.
#include "tests/support/file_size_limit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Forks a child that sends its standard error into a pipe, ignores SIGXFSZ, lowers only the soft
// file-size limit to `bytes` (ending with 125 if that fails), runs `body`, flushes stdio and exits
// with its result. Stdio is flushed before the fork so buffered output is not written twice. The
// parent reads the pipe to end of file and then waits for the child, retrying both on EINTR.
// `exit_code` stays -1 when the pipe or fork fails or a signal ends the child.
ChildRun run_with_file_size_limit(uint64_t bytes, const std::function<int()>& body) {
    ChildRun run;
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return run;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return run;
    }
    if (child == 0) {
        ::close(pipe_ends[0]);
        ::dup2(pipe_ends[1], STDERR_FILENO);
        ::close(pipe_ends[1]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0) {
        if (got > 0)
            run.error_output.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

} // namespace testsupport
