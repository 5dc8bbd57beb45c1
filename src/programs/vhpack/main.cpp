// The entry of vhpack: runs the tool and turns a fatal error into its message and status 1.
#include <exception>
#include <new>

#include "core/messages.h"
#include "programs/vhpack/options.h"

int main(int argc, char** argv) {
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
    vh::flush_output();
    return status;
}
