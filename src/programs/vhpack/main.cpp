// The entry of vhpack: runs the tool and turns a fatal error into its message and status 1.
// The standard streams are set up first (programs/console.h); the batch takes "\n", "\r\n"
// and the end of input as line ends. Output that could not be written fails the run at its end
// ("vhpack: write error: ..." on standard error), after every map image it could write.
#include <exception>
#include <new>

#include "core/messages.h"
#include "programs/console.h"
#include "programs/vhpack/options.h"

int main(int argc, char** argv) {
    vh::StandardStreams streams;
    int status = vh::EXIT_FATAL;
    try {
        status = vh::run_tool(argc, argv);
    } catch (const vh::FatalError& error) {
        vh::emit(error.text());
        vh::emit("\n");
        status = vh::EXIT_FATAL;
    } catch (const std::bad_alloc&) {
        // Memory the C++ library could not get (names, lists) ends the run like must_alloc's
        // failure does, as a fatal error and not as an abort.
        vh::emit("couldn't allocate memory\n");
        status = vh::EXIT_FATAL;
    }
    return streams.finish(status, "vhpack");
}
