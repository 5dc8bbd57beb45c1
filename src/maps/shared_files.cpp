// Reads that wait for writes. One at a time, each picture's preparation reads the disk as the
// commits before it left it; prepared ahead on a worker, it could read a file before an earlier
// commit of the same batch rewrites it, and then print and write something else. That happens
// when a file that one preparation reads is a file that an earlier commit writes:
//   - by name: two pictures whose map images have one name (a.MAP and a.map both write a.vhm
//     where names keep their letter case), so the later one checks the map image the earlier
//     one writes; names are compared without letter case, as some systems compare them;
//   - by identity: a picture, or the map image a preparation checks, that is a link to an
//     earlier picture's map image (a hard link waits too: an identity cannot tell it from a
//     link, though the commit's rename leaves the file it shares as it was);
//   - through a link that leads nowhere yet: it may lead to a map image an earlier commit
//     creates.
// All of it is found before the first commit, from the names and the file identities as they
// are then. During a batch the only writes are its own commits (nothing else is expected to
// write to its directories), and a commit only ever puts a new file in place of an entry it
// names; so a path that will lead to a file an earlier commit writes either is that entry's
// name, or leads before the batch to the file that entry leads to, or is a link that leads
// nowhere.
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "files/files.h"
#include "maps/batch_steps.h"
#include "platform/platform.h"

namespace vh {

namespace {

// What a path leads to before the batch writes anything.
struct PathState {
    std::optional<platform::FileIdentity> identity;
    bool dangling = false;  // an entry (a link) that leads to no file
};

// Each path is looked at once, however many pictures read or write it (base.pak, or the map
// image a picture both checks and writes). Below a directory that leads to nothing, nothing is
// looked at: there is no entry there, and the batch never makes a directory (a directory link
// that leads nowhere makes every path below it one that leads nowhere). In a working directory
// without vhdata/ and vhgfx/ that leaves a few calls per picture.
class PathStates {
public:
    const PathState& of(const std::string& path) {
        auto found = states_.find(path);
        if (found != states_.end()) return found->second;
        PathState state;
        const size_t slash = path.rfind('/');
        const PathState* parent = slash == std::string::npos ? nullptr : &of(path.substr(0, slash));
        if (parent != nullptr && !parent->identity) {
            state.dangling = parent->dangling;
        } else {
            state.identity = platform::file_identity(path);
            state.dangling = !state.identity && platform::entry_exists(path);
        }
        return states_.emplace(path, state).first->second;
    }

private:
    std::unordered_map<std::string, PathState> states_;
};

}  // namespace

std::vector<size_t> commits_before_preparing(const std::vector<std::string>& pictures,
                                             const ConvertSettings& settings) {
    PathStates states;
    // The last picture (its index) whose commit writes a path, or a file by identity. Paths
    // are compared with ASCII letter case ignored, as some systems compare names: where names
    // keep their case, two paths that differ only in it make at worst one preparation wait for
    // a commit it need not wait for.
    std::unordered_map<std::string, size_t> writer_of_path;
    std::map<platform::FileIdentity, size_t> writer_of_file;
    std::vector<size_t> wait(pictures.size(), 0);
    for (size_t index = 0; index < pictures.size(); ++index) {
        const std::string written = written_image_name(pictures[index]);
        // Every path the preparation may read: each candidate of the picture search, not only
        // the one found now (an earlier candidate may be a link that a commit makes lead to a
        // file), and, with compression on, the map image its commit replaces.
        std::vector<std::string> reads = load_paths(pictures[index], PICTURE_LOAD);
        if (settings.compress_output)
            for (std::string& path : data_file_paths(written)) reads.push_back(std::move(path));
        size_t needed = 0;
        auto after = [&needed](size_t writer) { needed = std::max(needed, writer + 1); };
        for (const std::string& path : reads) {
            const PathState& state = states.of(path);
            // A link that leads nowhere may lead to any file an earlier commit creates: the
            // preparation runs after all of them, in its turn.
            if (state.dangling) needed = index;
            if (auto w = writer_of_path.find(fold_case(path)); w != writer_of_path.end())
                after(w->second);
            if (state.identity)
                if (auto w = writer_of_file.find(*state.identity); w != writer_of_file.end())
                    after(w->second);
        }
        wait[index] = needed;
        // The commit replaces the entry at one of these paths; the file an entry leads to now
        // (its target, for a link) counts as written too, which at worst makes a reader of that
        // target wait for a commit that leaves it as it is.
        for (const std::string& path : save_paths(written)) {
            writer_of_path[fold_case(path)] = index;
            if (const PathState& state = states.of(path); state.identity)
                writer_of_file[*state.identity] = index;
        }
    }
    return wait;
}

}  // namespace vh
