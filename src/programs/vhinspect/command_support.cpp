// What vhinspect's commands share: joining paths, the output directory, a file's kind, a map's PNG.
#include "programs/vhinspect/command_support.h"

#include <algorithm>

#include "core/messages.h"
#include "files/files.h"
#include "formats/png.h"
#include "formats/sniff.h"

namespace vh::inspect {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

std::string join_path(const std::string& dir, const std::string& name) {
    // Names in the working directory stay bare, so "." and "a.png" give "a.png" and not "./a.png".
    if (dir.empty() || dir == ".") return name;
    const char last = dir.back();
    return last == '/' || last == SEPARATOR ? dir + name : dir + SEPARATOR + name;
}

bool make_output_directory(Run& run, const std::string& subject, const std::string& dir) {
    if (platform::is_directory(dir)) return true;
    // A file, a device, a link that leads to one or nowhere: mkdir would only say it exists.
    if (platform::entry_exists(dir)) {
        run.error(subject, subject == dir ? "not a directory" : "'" + dir + "' is not a directory");
        return false;
    }
    if (platform::make_directory(dir)) return true;
    run.error(subject, "couldn't make directory '" + dir + "': " + platform::last_error_text());
    return false;
}

Result<FileKind> file_kind(FileReader& reader) {
    return attempt([&] {
        uint8_t head[4];
        const size_t n = static_cast<size_t>(std::min<uint64_t>(reader.size(), sizeof head));
        reader.read(0, head, n);
        return sniff({head, n});
    });
}

Result<Block> png_of(const MapPicture& map) {
    return encode_png(map.pixels, map.width, map.height, map.palette);
}

}  // namespace vh::inspect
