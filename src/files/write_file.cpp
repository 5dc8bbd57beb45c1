// Writing files so that a failure never destroys the previous copy: the bytes go to a new
// temporary file beside the target, which is renamed over the target only when every byte was
// written and the stream closed cleanly. On any failure the temporary file is removed and the
// target is as it was.
#include <atomic>
#include <cstdio>
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "platform/platform.h"

namespace vh {

namespace {

// Temporary names tried before a write gives up, when the names it tries are taken.
constexpr int TEMPORARY_ATTEMPTS = 16;

// A temporary name beside `target`, unique within this process and between processes.
// The temporary file stands in the target's directory (so the rename stays on one file
// system) under a short name of its own: a name derived from the target would exceed the
// platform's name limit for targets near it.
std::string temporary_name(const std::string& target) {
    static std::atomic<unsigned long> counter{0};
    size_t slash = target.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return dir + ".vhpack-" + std::to_string(platform::process_id()) + "-" +
           std::to_string(counter++) + ".tmp";
}

// How a write ended: the step that failed, and the system's words for why, taken at the
// failure (before the clean-up can change them).
enum class WriteStep { done, open, write };
struct WriteOutcome {
    WriteStep failed = WriteStep::done;
    std::string reason;
};

WriteOutcome write_through_temporary(const std::string& path,
                                     std::span<const std::span<const uint8_t>> parts) {
    // A temporary name that is taken (a file left by a process of the same id that was killed)
    // is passed over for the next one; any other reason ends the attempts at once.
    std::FILE* f = nullptr;
    std::string temporary;
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS && f == nullptr; ++attempt) {
        temporary = temporary_name(path);
        f = platform::create_new_file(temporary);
        if (f == nullptr) {
            WriteOutcome failed{WriteStep::open, platform::last_error_text()};
            if (!platform::entry_exists(temporary)) return failed;
            if (attempt + 1 == TEMPORARY_ATTEMPTS) return failed;
        }
    }

    std::string reason;
    const auto check = [&reason](bool ok) {
        if (!ok && reason.empty()) reason = platform::last_error_text();
        return ok;
    };
    bool ok = true;
    for (std::span<const uint8_t> bytes : parts) {
        if (!ok || bytes.empty()) continue;
        ok = check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    }
    ok = check(std::fflush(f) == 0) && ok;
    ok = check(!std::ferror(f)) && ok;
    ok = check(std::fclose(f) == 0) && ok;
    ok = ok && check(platform::replace_file(temporary, path));
    if (!ok) {
        platform::remove_file(temporary);
        return {WriteStep::write, reason};
    }
    return {};
}

}  // namespace

Status save_file(const std::string& path, std::span<const std::span<const uint8_t>> parts) {
    const WriteOutcome outcome = write_through_temporary(path, parts);
    return attempt([&] {
        switch (outcome.failed) {
            case WriteStep::done: return;
            case WriteStep::open:
                fatal_error("couldn't open file '%s' for writing: %s", path.c_str(),
                            outcome.reason.c_str());
            case WriteStep::write:
                fatal_error("couldn't write file '%s': %s", path.c_str(), outcome.reason.c_str());
        }
    });
}

Status save_data_file(const std::string& name, std::span<const std::span<const uint8_t>> parts) {
    // An archive is written exactly where it is named; every other file goes into vhdata/
    // when that directory takes it. The directory that accepts the temporary file decides.
    WriteOutcome outcome{WriteStep::open, {}};
    for (const std::string& target : save_paths(name)) {
        outcome = write_through_temporary(target, parts);
        if (outcome.failed != WriteStep::open) break;
    }
    return attempt([&] {
        switch (outcome.failed) {
            case WriteStep::done: return;
            case WriteStep::open: fatal_error("couldn't open file '%s' for writing", name.c_str());
            case WriteStep::write: fatal_error("couldn't write file '%s'", name.c_str());
        }
    });
}

}  // namespace vh
