// Code run in a child process whose files cannot grow past a size, as on a full disk: a write
// beyond it fails (EFBIG), the final flush of a buffered file included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

struct ChildRun {
    int exit_code = -1; // -1: the child did not end by itself
    std::string error_output;
};

// Forks; the child caps the size of the files it writes at `bytes` (SIGXFSZ ignored, so the
// write fails instead of ending the process), runs `body` and ends with its result. The
// child's standard error is captured. Only the calling thread goes on in the child: call it
// before anything in the process starts threads of its own.
ChildRun run_with_file_size_limit(uint64_t bytes, const std::function<int()>& body);

} // namespace testsupport
