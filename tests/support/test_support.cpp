// Implementation of the shared test helpers that every system runs alike; what needs the
// system's own calls (temporary directories, file times, running vhpack) is in
// test_support_posix.cpp and test_support_windows.cpp.
#include "support/test_support.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/messages.h"

namespace vh::test {

namespace fs = std::filesystem;

// Common layer above the system-specific sources: the run helpers choose which executable to start
// and hand over to run_program or run_program_bytes, and the file helpers move whole files in
// binary mode, so no line end is changed on the way. Failed reads, writes and inflations are
// thrown as std::runtime_error, while the directory clean-up gives its filesystem calls an
// error_code because it runs in a destructor. It leaves the directory before deleting it, since
// Windows refuses to remove a process's working directory.
TempDir::~TempDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    // Make everything removable again (a test may have taken write permission away).
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too: writing to a stream that never opened sets its error
    // state.
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, std::string_view text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

Bytes read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        // Looks at the entry itself, so a link whose target is gone is recorded as a link.
        const fs::file_status s = e.symlink_status();
        std::string what = "other";
        if (fs::is_symlink(s))
            what = "link to " + fs::read_symlink(e.path()).generic_string();
        else if (fs::is_regular_file(s))
            what = "file " + read_text(e.path());
        else if (fs::is_directory(s))
            what = "directory";
        // Keys are relative with forward slashes: "./sub/a" is stored as "sub/a".
        entries[e.path().lexically_relative(".").generic_string()] = what;
    }
    return entries;
}

fs::path utf8_path(std::string_view name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

void run_measured_call(const std::function<void()>& call, ResourceUse& use) {
    const double start = process_cpu_seconds();
    try {
        call();
    } catch (const vh::FatalError& e) {
        use.fatal = true;
        use.message = e.text();
    }
    // Taken after the catch, so a call ended by FatalError is timed as well; another exception
    // passes on to the caller.
    use.seconds = process_cpu_seconds() - start;
}

Bytes fixture(const std::string& name) { return read_file(fs::path(VHPACK_FIXTURES) / name); }

RunResult run_vhpack(const std::vector<std::string>& args, std::string_view input) {
    return run_program(VHPACK_EXE, args, input);
}

RunResult run_vhinspect(const std::vector<std::string>& args, std::string_view input) {
    return run_program(VHINSPECT_EXE, args, input);
}

RunResult run_vhinspect_bytes(const std::vector<std::string>& args) {
    return run_program_bytes(VHINSPECT_EXE, args);
}

Bytes zlib_inflate(const uint8_t* data, size_t size, size_t out_size) {
    Bytes out(out_size);
    // uncompress reads len as the room available and overwrites it with the bytes produced: a
    // stream longer than out_size fails, a shorter one shrinks the result.
    uLongf len = static_cast<uLongf>(out_size);
    if (uncompress(out.data(), &len, data, static_cast<uLong>(size)) != Z_OK)
        throw std::runtime_error("uncompress failed");
    out.resize(len);
    return out;
}

}  // namespace vh::test
