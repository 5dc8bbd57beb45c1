// A file read by offset. Offsets are 64-bit on every system (where `long` is 32 bits, as on
// Windows, the 64-bit forms of seek and tell), so an archive of more than 2 GiB can be read.
#include <cstdio>
#include <limits>
#include <string>

#include "core/messages.h"
#include "core/result.h"
#include "files/files.h"
#include "files/open_file.h"
#include "platform/platform.h"

namespace vh {

namespace {

bool seek_to(std::FILE* f, uint64_t offset, int whence) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(offset), whence) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), whence) == 0;
#endif
}

int64_t position_of(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<int64_t>(ftello(f));
#endif
}

}  // namespace

void FileReader::Closer::operator()(std::FILE* f) const { std::fclose(f); }

Result<FileReader> FileReader::adopt(std::FILE* file, const std::string& path) {
    return attempt([&] {
        FileReader r;
        r.file_.reset(file);
        r.path_ = path;
        if (!r.file_) fatal_error("couldn't open file '%s' for reading", path.c_str());
        // The reads go straight to the file: the caller reads in windows of its own.
        std::setvbuf(file, nullptr, _IONBF, 0);
        const int64_t end = seek_to(file, 0, SEEK_END) ? position_of(file) : -1;
        if (end < 0 || !seek_to(file, 0, SEEK_SET))
            fatal_error("couldn't read file '%s'", path.c_str());
        r.size_ = static_cast<uint64_t>(end);
        return r;
    });
}

Result<FileReader> FileReader::open(const std::string& path) {
    Result<files_detail::InputFile> opened =
        attempt([&] { return files_detail::open_named_file(path); });
    if (!opened.ok()) return Result<FileReader>::failed(opened.failure());
    return adopt(opened->release(), path);
}

void FileReader::read(uint64_t offset, uint8_t* dest, size_t count) {
    const auto fail = [this] { fatal_error("couldn't read file '%s'", path_.c_str()); };
    if (offset > size_ || count > size_ - offset) fail();
    if (count == 0) return;
    if (offset != position_) {
        if (!seek_to(file_.get(), offset, SEEK_SET)) fail();
        position_ = offset;
    }
    const size_t got = std::fread(dest, 1, count, file_.get());
    position_ += got;
    if (got != count) fail();
}

ByteReader FileReader::reader() {
    return [this](uint64_t offset, uint8_t* dest, size_t count) { read(offset, dest, count); };
}

}  // namespace vh
