// Writing files so that a failure never destroys the previous copy: the bytes go to a new
// temporary file beside the target, which is flushed to the device and renamed over the target
// only when every byte was written and the file closed cleanly; then the directory is flushed,
// so the rename too survives a power cut. On any failure before the rename the temporary file
// is removed and the target is as it was. A file that replaces another takes its mode.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
enum class WriteStep { done, open, write, content };
struct WriteOutcome {
    WriteStep failed = WriteStep::done;
    std::string reason;
};

// Raised through the content when a piece could not be written, to stop it making more.
struct PieceNotWritten {};

// Writes the bytes `content` makes through a temporary file beside `path`; `flush_directory`
// off leaves the directory's flush to the caller. `content_failure` receives why the content
// could not make its bytes (WriteStep::content).
WriteOutcome write_through_temporary(const std::string& path, const FileContent& content,
                                     bool flush_directory,
                                     std::optional<FatalError>& content_failure) {
    // A directory can never be replaced by a file, and a link to one is not: the name cannot
    // be opened for writing, so a caller may try the next place.
    if (!platform::replaceable_by_file(path)) return {WriteStep::open, platform::last_error_text()};
    // A temporary name that is taken (a file left by a process of the same id that was killed)
    // is passed over for the next one; any other reason ends the attempts at once.
    platform::NewFile file;
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = temporary_name(path);
        if (file.create(temporary, path)) break;
        WriteOutcome failed{WriteStep::open, platform::last_error_text()};
        if (attempt + 1 == TEMPORARY_ATTEMPTS || !platform::entry_exists(temporary)) return failed;
    }

    // Every step in its order: the bytes, the bytes on the device, the file closed, the new
    // file renamed over the old, and the rename itself on the device. Until the rename the
    // old file is whole on the disk; after it, the new one is.
    // The content is made while it is written; a failure to make it removes the file as a failed
    // write does, and is the write's failure.
    std::optional<std::string> write_reason;  // taken where the write failed
    const auto wrote_all = [&] {
        try {
            content([&](std::span<const uint8_t> bytes) {
                if (file.write(bytes)) return;
                write_reason = platform::last_error_text();
                throw PieceNotWritten{};
            });
        } catch (const PieceNotWritten&) {
            return false;
        } catch (const FatalError& e) {
            content_failure = e;
            return false;
        }
        return true;
    };
    if (!wrote_all() || !file.flush_to_device() || !file.close()) {
        if (content_failure) {
            if (file.is_open()) file.close();
            platform::remove_file(temporary);
            return {WriteStep::content, {}};
        }
        WriteOutcome failed{WriteStep::write, write_reason.value_or(platform::last_error_text())};
        if (file.is_open()) file.close();
        platform::remove_file(temporary);
        return failed;
    }
    if (!platform::replace_file(temporary, path)) {
        WriteOutcome failed{WriteStep::write, platform::last_error_text()};
        platform::remove_file(temporary);
        return failed;
    }
    // A directory that cannot be flushed fails the write although the new file is in place:
    // it may not stay there after a power cut.
    if (flush_directory && !platform::flush_directory(platform::directory_of(path)))
        return {WriteStep::write, platform::last_error_text()};
    return {};
}

FileContent parts_content(std::span<const std::span<const uint8_t>> parts) {
    return [parts](const std::function<void(std::span<const uint8_t>)>& write) {
        for (std::span<const uint8_t> bytes : parts) write(bytes);
    };
}

}  // namespace

Status save_file(const std::string& path, std::span<const std::span<const uint8_t>> parts) {
    return save_file(path, parts_content(parts));
}

Status save_file(const std::string& path, const FileContent& content) {
    std::optional<FatalError> content_failure;
    const WriteOutcome outcome = write_through_temporary(path, content, true, content_failure);
    return attempt([&] {
        switch (outcome.failed) {
            case WriteStep::done: return;
            case WriteStep::content: throw *content_failure;
            case WriteStep::open:
                fatal_error("couldn't open file '%s' for writing: %s", path.c_str(),
                            outcome.reason.c_str());
            case WriteStep::write:
                fatal_error("couldn't write file '%s': %s", path.c_str(), outcome.reason.c_str());
        }
    });
}

Status save_data_file(const std::string& name, std::span<const std::span<const uint8_t>> parts,
                      DirectoryFlushes* shared) {
    // An archive is written exactly where it is named; every other file goes into vhdata/
    // when the file can be made there: when vhdata/ takes the temporary file and the name in
    // it is no directory (or link to one). Otherwise the name itself is tried.
    WriteOutcome outcome{WriteStep::open, {}};
    std::string written_at;
    std::optional<FatalError> no_failure;  // the parts are made before the write
    for (const std::string& target : save_paths(name)) {
        outcome =
            write_through_temporary(target, parts_content(parts), shared == nullptr, no_failure);
        written_at = target;
        if (outcome.failed != WriteStep::open) break;
    }
    if (outcome.failed == WriteStep::done && shared != nullptr) {
        const std::string dir = platform::directory_of(written_at);
        auto waiting = std::find_if(shared->waiting_.begin(), shared->waiting_.end(),
                                    [&dir](const auto& w) { return w.directory == dir; });
        if (waiting == shared->waiting_.end())
            shared->waiting_.push_back({dir, name});
        else
            waiting->last_name = name;
    }
    return attempt([&] {
        switch (outcome.failed) {
            case WriteStep::done:
            case WriteStep::content: return;
            case WriteStep::open: fatal_error("couldn't open file '%s' for writing", name.c_str());
            case WriteStep::write: fatal_error("couldn't write file '%s'", name.c_str());
        }
    });
}

DirectoryFlushes::~DirectoryFlushes() {
    // A run that ends early still flushes what it renamed; what fails here has no one to tell.
    for (const Waiting& w : waiting_) platform::flush_directory(w.directory);
}

Status DirectoryFlushes::flush() {
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    std::optional<std::string> failed;
    for (const Waiting& w : waiting)
        if (!platform::flush_directory(w.directory) && !failed) failed = w.last_name;
    return attempt([&] {
        if (failed) fatal_error("couldn't write file '%s'", failed->c_str());
    });
}

}  // namespace vh
