// The entry of vhinspect: hands the arguments and the standard streams (set up as in
// programs/console.h) to the commands, and fails the run when standard output could not take
// what it was given.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "programs/console.h"
#include "programs/vhinspect/commands.h"

int main(int argc, char** argv) {
    vh::StandardStreams streams;
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = vh::inspect::EXIT_USAGE;
    try {
        status = vh::inspect::run_inspector(args, std::cout, std::cerr, [&] {
            std::cout.flush();
            streams.binary_output();
        });
    } catch (const std::bad_alloc&) {
        // Memory the C++ library could not get ends the run with a message, not an abort.
        std::cerr << "vhinspect: couldn't allocate memory\n";
        status = vh::inspect::EXIT_FAILED;
    }
    return streams.finish(status, "vhinspect", vh::inspect::lost_output_status(args));
}
