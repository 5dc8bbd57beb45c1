// vhinspect run in memory for the tests of its commands: run_inspector with its standard output
// and standard error caught, and how often it asked for binary standard output.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "programs/vhinspect/commands.h"

namespace vh::test {

struct InspectorOutput {
    int status = -1;
    std::string out;
    std::string err;
    int binary_calls = 0;
};

inline InspectorOutput run_inspector_in_memory(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    InspectorOutput o;
    o.status = inspect::run_inspector(args, out, err, [&] { ++o.binary_calls; });
    o.out = out.str();
    o.err = err.str();
    return o;
}

}  // namespace vh::test
