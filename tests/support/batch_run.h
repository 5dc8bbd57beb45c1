// The map batch run for the tests that compare whole runs: process_maps over the working
// directory with `input` as the typed answers, everything it printed (a fatal error's line as
// main prints it) and what it left unread of its input.
#pragma once

#include <iterator>
#include <sstream>
#include <string>

#include "core/messages.h"
#include "maps/maps.h"

namespace vh::test {

struct BatchOutput {
    std::string out;
    std::string unread;
};

inline BatchOutput run_process_maps(const BatchSettings& settings, const std::string& input) {
    std::istringstream in(input);
    BatchOutput run;
    {
        OutputCapture capture;
        const Result<BatchSummary> batch = process_maps(settings, in);
        if (!batch.ok()) {
            emit(batch.failure().text());
            emit("\n");
        }
        run.out = capture.take();
    }
    run.unread.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

}  // namespace vh::test
