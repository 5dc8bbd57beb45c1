// vhinspect and vhdat run in memory for the tests of their commands: run_inspector or run_vhdat
// with its standard output and standard error caught, and how often it asked for binary
// standard output.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "programs/cli/command_line.h"
#include "programs/vhdat/commands.h"
#include "programs/vhinspect/commands.h"

namespace vh::test {

struct ProgramOutput {
    int status = -1;
    std::string out;
    std::string err;
    int binary_calls = 0;
};

inline ProgramOutput run_in_memory(cli::RunFunction run, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ProgramOutput o;
    o.status = run(args, out, err, [&] { ++o.binary_calls; });
    o.out = out.str();
    o.err = err.str();
    return o;
}

inline ProgramOutput run_inspector_in_memory(const std::vector<std::string>& args) {
    return run_in_memory(inspect::run_inspector, args);
}

inline ProgramOutput run_vhdat_in_memory(const std::vector<std::string>& args) {
    return run_in_memory(dat::run_vhdat, args);
}

}  // namespace vh::test
