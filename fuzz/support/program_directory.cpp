// The program directory of every harness, set before anything asks for it: the one the
// platform finds from the executable's path holds the clone's folder, whose length would move
// the heap's addresses and with them what a fixed run compares.
#include "fuzz/framework_harness.h"
#include "platform/paths.h"

namespace {

const bool program_directory_set = [] {
    platform::set_program_dir(fuzzing::kProgramDir);
    return true;
}();

} // namespace
