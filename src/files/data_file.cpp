// Finding, loading and dating data files, and the paths behind a name.
//
// A file is looked for under one fixed list of candidate names (N being the caller's name):
//
//   step  candidate        with picture_search off
//   0     N                tried
//   1     N.pcx            -
//   2     N.iff            -
//   3     vhgfx/N          tried
//   4     vhgfx/N.pcx      -
//   5     vhgfx/N.iff      -
//   6     member N of the archive base.pak (always last)
//
// Loading tries each candidate as vhdata/<candidate> and then as <candidate>; the first that
// opens is read whole, to its end, into one block and, when it is a PACK container and
// the caller asks for it, unpacked. Date stamps walk the same list in their own order: N, then
// vhdata/N, then the other candidates outside vhdata/ only (always with the picture forms).
// Names have no length limit: paths are built as strings.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/result.h"
#include "core/text.h"
#include "files/files.h"
#include "files/open_file.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "platform/platform.h"

namespace vh {

namespace files_detail {

InputFile open_data_file(const std::string& name) {
    for (const std::string& path : data_file_paths(name)) {
        // A directory can be opened as a stream on some systems and would then read as
        // garbage or fail later; only regular files count as data files.
        if (!platform::file_status(path).regular) continue;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) return InputFile(f);
    }
    return nullptr;
}

int64_t stream_length(std::FILE* f) {
    // seek/tell works in `long`: where that is 32 bits (Windows), a file of 2 GiB or more
    // cannot be measured and the caller treats it as unreadable.
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return static_cast<int64_t>(end);
}

bool read_exact(std::FILE* f, uint8_t* dest, size_t count) {
    return count == 0 || std::fread(dest, 1, count, f) == count;
}

InputFile open_named_file(const std::string& path) {
    const platform::FileStatus status = platform::file_status(path);
    std::string reason;
    InputFile file;
    if (!status.exists) {
        reason = platform::last_error_text();  // of the failed look at the file
    } else if (!status.regular) {
        reason = platform::is_directory(path) ? "Is a directory" : "not a regular file";
    } else {
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file) reason = platform::last_error_text();
    }
    if (!file) fatal_error("couldn't open file '%s' for reading: %s", path.c_str(), reason.c_str());
    return file;
}

Block read_whole_file(std::FILE* f, const std::string& name, int64_t limit) {
    const auto unreadable = [&] { fatal_error("couldn't read file '%s'", name.c_str()); };
    const auto too_large = [&] { fatal_error("file '%s' is too large", name.c_str()); };
    const int64_t length = stream_length(f);
    if (length < 0) unreadable();
    // A block's size is a signed 32-bit count, so a larger file cannot be held; the read fails
    // with a message that says so rather than with a misleading allocation failure.
    if (length > limit) too_large();
    Block block = must_alloc(length);
    size_t filled = std::fread(block.data(), 1, static_cast<size_t>(length), f);
    // Where the block is full, one byte more tells whether the file goes on; the block then
    // grows (doubling, so a file read in many steps costs at most twice its copy).
    constexpr int64_t FIRST_GROWTH = 64 * 1024;
    while (filled == static_cast<size_t>(block.size())) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        if (block.size() >= limit) too_large();
        const int64_t grown = std::min(limit, std::max(2 * int64_t{block.size()}, FIRST_GROWTH));
        Block larger = must_alloc(grown);
        if (filled > 0) std::memcpy(larger.data(), block.data(), filled);
        larger.data()[filled++] = static_cast<uint8_t>(c);
        block = std::move(larger);
        filled +=
            std::fread(block.data() + filled, 1, static_cast<size_t>(block.size()) - filled, f);
    }
    if (std::ferror(f) != 0) unreadable();
    block.shrink_to(static_cast<int32_t>(filled));
    return block;
}

}  // namespace files_detail

namespace {

using files_detail::InputFile;

struct SearchStep {
    const char* prefix;
    const char* suffix;
    bool picture_only;  // loading takes it only when picture_search is on
};

// The candidate names in the order they are tried (the table at the top of this file), for
// loading and for date stamps alike.
constexpr SearchStep SEARCH_STEPS[] = {
    {"", "", false},       {"", ".pcx", true},       {"", ".iff", true},
    {"vhgfx/", "", false}, {"vhgfx/", ".pcx", true}, {"vhgfx/", ".iff", true},
};

std::string candidate_name(const SearchStep& step, const std::string& name) {
    return step.prefix + name + step.suffix;
}

int32_t clamp_stamp(int64_t seconds) {
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<std::string> data_file_paths(const std::string& name) {
    return {files_detail::DATA_DIRECTORY_PREFIX + name, name};
}

std::vector<std::string> load_paths(const std::string& name, LoadOptions options) {
    std::vector<std::string> paths;
    for (const SearchStep& step : SEARCH_STEPS) {
        if (step.picture_only && !options.picture_search) continue;
        for (std::string& path : data_file_paths(candidate_name(step, name)))
            paths.push_back(std::move(path));
    }
    for (std::string& path : data_file_paths(ARCHIVE_NAME)) paths.push_back(std::move(path));
    return paths;
}

std::vector<std::string> save_paths(const std::string& name) {
    if (name.size() >= 5 && ends_with_nocase(name, ".pak")) return {name};
    return data_file_paths(name);
}

namespace {

Block load(const std::string& name, LoadOptions options) {
    for (const SearchStep& step : SEARCH_STEPS) {
        if (step.picture_only && !options.picture_search) continue;
        std::string candidate = candidate_name(step, name);
        InputFile file = files_detail::open_data_file(candidate);
        if (!file) continue;

        Block block = files_detail::read_whole_file(file.get(), candidate);
        file.reset();
        if (options.unpack && sniff(block.bytes()) == FileKind::pack_container) {
            block = unpack_block(std::move(block)).value_or_raise();
            emit(format_string("file '%s' uncompressed size %d bytes\n", candidate.c_str(),
                               block.size()));
        } else {
            emit(format_string("file '%s' size %d bytes\n", candidate.c_str(), block.size()));
        }
        return block;
    }
    // Found nowhere on disk: the archive is asked for the caller's name as given (never a
    // candidate with a pattern applied); it prints its own loading line and always unpacks.
    // The callers read the file as one block: a packed member's zeros past what its stream
    // fills are given to them as the block's zero pages.
    PakLookup member = load_pak_member(ARCHIVE_NAME, name, false).value_or_raise();
    if (!member.found) return {};
    const int32_t size = member.block.size() + member.zeros;
    return zero_extended(Inflated{std::move(member.block), size}).value_or_raise();
}

int32_t datestamp(const std::string& name) {
    // The bare name comes before its vhdata/ form here, unlike the loading order, and only the
    // bare name is looked for inside vhdata/.
    std::vector<std::string> paths;
    for (const SearchStep& step : SEARCH_STEPS) {
        paths.push_back(candidate_name(step, name));
        if (&step == &SEARCH_STEPS[0]) paths.push_back(files_detail::DATA_DIRECTORY_PREFIX + name);
    }
    for (const std::string& path : paths) {
        platform::FileStatus status = platform::file_status(path);
        if (status.exists) return clamp_stamp(status.mtime);
    }
    // A name found only inside the archive counts as newest.
    if (load_pak_member(ARCHIVE_NAME, name, true).value_or_raise().found) return PAK_ONLY_STAMP;
    return 0;
}

}  // namespace

Result<Block> load_data_file(const std::string& name, LoadOptions options) {
    return attempt([&] { return load(name, options); });
}

Result<int32_t> file_datestamp(const std::string& name) {
    return attempt([&] { return datestamp(name); });
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    // A device name stays one whatever extension follows it.
    const std::string stem = fold_case(name.substr(0, name.find('.')));
    static const char* const DEVICES[] = {"con", "prn", "aux", "nul"};
    for (const char* device : DEVICES)
        if (stem == device) return false;
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
        stem[3] >= '1' && stem[3] <= '9')
        return false;
    return true;
}

Result<Block> read_named_file(const std::string& path) {
    return attempt([&] {
        const InputFile file = files_detail::open_named_file(path);
        return files_detail::read_whole_file(file.get(), path);
    });
}

}  // namespace vh
