// POSIX implementation of the platform layer: opendir/readdir, stat, rename.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

#include "platform/common.inc"

namespace vh::platform {

std::vector<std::string> list_directory(const std::string& dir, std::string_view suffix) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (ends_with_nocase(name, suffix)) names.emplace_back(name);
    }
    closedir(d);
    sort_listing(names);
    return names;
}

FileStatus file_status(const std::string& path) {
    struct stat st;
    FileStatus status;
    if (stat(path.c_str(), &st) != 0) return status;
    status.exists = true;
    status.regular = S_ISREG(st.st_mode);
    status.mtime = static_cast<int64_t>(st.st_mtime);
    return status;
}

bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

}  // namespace vh::platform
