// A program's output files: written the safe way of save_file, and only where that replaces
// nothing but a regular file that the program does not read. The rename would replace any
// entry, so a link, a directory or a device named as the output is refused, not replaced; and
// an output that is one of the inputs (by identity, however it is spelt) is refused too.
#include <functional>
#include <optional>
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "platform/platform.h"

namespace vh {

void InputFiles::add(const std::string& path) {
    if (const std::optional<platform::FileIdentity> id = platform::file_identity(path))
        files_.emplace_back(path, *id);
}

const std::string* InputFiles::find(const platform::FileIdentity& identity) const {
    for (const auto& [name, id] : files_)
        if (id == identity) return &name;
    return nullptr;
}

Status save_output_file(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                        const InputFiles& inputs) {
    return save_output_file(
        path,
        [parts](const std::function<void(std::span<const uint8_t>)>& write) {
            for (std::span<const uint8_t> bytes : parts) write(bytes);
        },
        inputs);
}

Status save_output_file(const std::string& path, const FileContent& content,
                        const InputFiles& inputs) {
    const Status refused = attempt([&] {
        switch (platform::entry_kind(path)) {
            case platform::EntryKind::none:
            case platform::EntryKind::regular: break;
            case platform::EntryKind::link:
                fatal_error("'%s' is a symbolic link: not replaced", path.c_str());
            case platform::EntryKind::directory:
                fatal_error("'%s' is a directory: not replaced", path.c_str());
            case platform::EntryKind::other:
                fatal_error("'%s' is not a regular file: not replaced", path.c_str());
        }
        if (const std::optional<platform::FileIdentity> id = platform::file_identity(path))
            if (const std::string* input = inputs.find(*id))
                fatal_error("'%s' is the input '%s': not replaced", path.c_str(), input->c_str());
    });
    if (!refused) return refused;
    return save_file(path, content);
}

}  // namespace vh
