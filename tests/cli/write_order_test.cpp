// The order of the system calls behind every file the programs write, seen by strace (Linux):
// the temporary file is created, written, flushed to the device (fsync) and closed, and only
// then renamed over its target; the target's directory is flushed after the rename (after each
// one for vhinspect, once after the last map image of a vhpack batch). Without strace (or where
// the system does not let it trace) the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/encoders/pictures.h"
#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

namespace fs = std::filesystem;

#ifdef __linux__
constexpr const char* STRACE = "/usr/bin/strace";
constexpr const char* TRACED = "openat,write,fsync,fdatasync,close,rename,renameat,renameat2";

// One system call of the traced thread: its name, its arguments as strace prints them, its
// result.
struct Call {
    std::string name;
    std::string args;
    long result = -1;
};

std::vector<std::string> quoted(const std::string& args) {
    std::vector<std::string> strings;
    static const std::regex string_re("\"((?:[^\"\\\\]|\\\\.)*)\"");
    for (auto it = std::sregex_iterator(args.begin(), args.end(), string_re);
         it != std::sregex_iterator(); ++it)
        strings.push_back((*it)[1]);
    return strings;
}

long first_number(const std::string& args) { return std::stol(args); }

// The calls of one trace file (strace -ff writes one per thread).
std::vector<Call> read_calls(const fs::path& file) {
    std::vector<Call> calls;
    static const std::regex line_re("^(\\w+)\\((.*)\\)\\s+= (-?\\d+).*$");
    std::smatch m;
    const std::string text = read_text(file);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (std::regex_match(line, m, line_re)) calls.push_back({m[1], m[2], std::stol(m[3])});
        start = end + 1;
    }
    return calls;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// What is wrong with the order of the calls behind each temporary file in `calls`; `shared`:
// one directory flush after the last rename serves every file of that directory.
std::string check_order(const std::vector<Call>& calls, bool shared, int& files) {
    std::string wrong;
    files = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& open = calls[i];
        if (open.name != "openat" || open.result < 0 ||
            open.args.find("O_EXCL") == std::string::npos)
            continue;
        const std::string temporary = quoted(open.args).at(0);
        if (temporary.find(".vhpack-") == std::string::npos) continue;
        ++files;
        const long fd = open.result;
        std::optional<size_t> synced, closed, renamed, last_write;
        std::string target;
        for (size_t j = i + 1; j < calls.size() && !renamed; ++j) {
            const Call& c = calls[j];
            const bool on_fd = (c.name == "write" || c.name == "fsync" || c.name == "close") &&
                               first_number(c.args) == fd;
            if (!closed && on_fd && c.name == "write") last_write = j;
            if (!closed && on_fd && c.name == "fsync" && c.result == 0) synced = j;
            if (!closed && on_fd && c.name == "close") closed = j;
            if (c.name.starts_with("rename") && quoted(c.args).at(0) == temporary) {
                renamed = j;
                target = quoted(c.args).at(1);
            }
        }
        const std::string what = "'" + temporary + "': ";
        if (!last_write || !synced || *synced < *last_write)
            wrong += what + "not flushed after its last write; ";
        if (!closed || (synced && *closed < *synced)) wrong += what + "closed before its flush; ";
        if (!renamed || (closed && *renamed < *closed))
            wrong += what + "not renamed after it was closed; ";
        if (!renamed) continue;
        // The directory's flush: after the rename, before the next temporary file unless shared.
        const std::string dir = directory_of(target);
        bool dir_flushed = false;
        std::map<long, bool> dir_fds;
        for (size_t j = *renamed + 1; j < calls.size() && !dir_flushed; ++j) {
            const Call& c = calls[j];
            if (!shared && c.name == "openat" && c.args.find(".vhpack-") != std::string::npos)
                break;
            if (c.name == "openat" && c.result >= 0 &&
                c.args.find("O_DIRECTORY") != std::string::npos && quoted(c.args).at(0) == dir)
                dir_fds[c.result] = true;
            if (c.name == "fsync" && c.result == 0 && dir_fds.count(first_number(c.args)))
                dir_flushed = true;
            if (c.name == "close") dir_fds.erase(first_number(c.args));
        }
        if (!dir_flushed) wrong += what + "directory '" + dir + "' not flushed after the rename; ";
    }
    return wrong;
}
#endif

TEST(WriteOrder, EveryFileIsFlushedBeforeItsRenameAndItsDirectoryAfter) {
#ifndef __linux__
    GTEST_SKIP() << "strace is a Linux tool";
#else
    if (!fs::exists(STRACE)) GTEST_SKIP() << "strace is not installed";
    const struct {
        const char* what;
        const char* exe;
        std::vector<std::string> args;
        int files;    // written through a temporary file
        bool shared;  // one directory flush for the batch
    } cases[] = {
        {"vhpack, a batch of three in vhdata/", VHPACK_EXE, {"-notest"}, 3, true},
        {"png", VHINSPECT_EXE, {"png", "maps/a.vhm", "a.png"}, 1, false},
        {"extract", VHINSPECT_EXE, {"extract", "a.pak", "-o", "out"}, 2, false},
        {"extract --unpack",
         VHINSPECT_EXE,
         {"extract", "a.pak", "--unpack", "-o", "out"},
         2,
         false},
        {"vhdat compile", VHDAT_EXE, {"compile", "game.txt", "-o", "game.dat"}, 1, false},
        {"sheet", VHINSPECT_EXE, {"sheet", "maps", "-o", "sheet"}, 3, false},
        {"diff --png",
         VHINSPECT_EXE,
         {"diff", "maps/a.vhm", "maps/b.vhm", "--png", "d.png"},
         1,
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory("vhdata");
        fs::create_directory("maps");
        for (int i = 1; i <= 3; ++i)
            write_file("m" + std::to_string(i) + ".map", make_pcx(8, 6, i));
        write_file("maps/a.vhm", map_image("A", 8, 6, gfx_image(8, 6, 1)));
        write_file("maps/b.vhm", map_image("B", 8, 6, gfx_image(8, 6, 2)));
        write_file("a.pak", pak_archive({{"one", text_bytes("1")},
                                         {"two", pack_container(text_bytes("2"))}}));
        fs::copy_file(fs::path(VHPACK_SOURCE_DIR) / "examples/vhdata.txt", "game.txt");

        // LeakSanitizer cannot work in a traced process (a sanitizer build).
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> args = {
            "-ff",
            "-o",
            "trace",
            "-e",
            "trace=" + std::string(TRACED),
            "-E",
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
            "--",
            c.exe};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = run_program(STRACE, args, "A\nB\nC\n");
        if (run.err.find("Operation not permitted") != std::string::npos)
            GTEST_SKIP() << "strace may not trace here: " << run.err;
        EXPECT_EQ(run.status, c.args[0] == "diff" ? 1 : 0) << c.what << ": " << run.err;
        // The thread that writes is the one whose trace creates the temporary files.
        int files = 0;
        std::string wrong;
        for (const auto& e : fs::directory_iterator(".")) {
            if (!e.path().filename().string().starts_with("trace.")) continue;
            int here = 0;
            const std::string found = check_order(read_calls(e.path()), c.shared, here);
            files += here;
            wrong += found;
        }
        EXPECT_EQ(files, c.files) << c.what;
        EXPECT_EQ(wrong, "") << c.what;
    }
#endif
}

}  // namespace
}  // namespace vh::test
