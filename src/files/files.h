// Files: finding and loading data files along the search paths, their date stamps, writing
// files so that a failure never destroys the previous copy, the archive base.pak on disk, and
// a silent look at parts of a data file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block.h"
#include "core/result.h"
#include "formats/byte_reader.h"
#include "formats/pak.h"
#include "platform/platform.h"

namespace vh {

// The archive that is the last place every file is looked for.
inline constexpr const char* ARCHIVE_NAME = "base.pak";

// ---- Search and loading (data_file.cpp) ----

// How load_data_file looks for a file and reads it.
struct LoadOptions {
    bool unpack = true;           // a file that begins with "PACK" is unpacked
    bool picture_search = false;  // the ".pcx" and ".iff" forms of the name are tried too
};

// Finds `name` along the search paths (vhdata/ before the working directory; with
// picture_search also the ".pcx" and ".iff" forms; then vhgfx/; then base.pak), reads it whole
// and, with unpack on, unpacks it when it begins with "PACK". Prints the loading line.
// Returns none (an invalid Block) when the file is found nowhere; the block's size is the
// file's (or the unpacked) size. Only regular files are taken; a directory named like a
// candidate is passed over. A file whose read fails fails with "couldn't read file '%s'", one
// larger than a block can hold (INT32_MAX bytes) with "file '%s' is too large", both with the
// candidate as the loading line names it; a PACK container that does not unpack with
// unpack_block's failure, an archive with load_pak_member's.
Result<Block> load_data_file(const std::string& name, LoadOptions options = {});

// The date stamp of a name that exists only as a member of base.pak: newer than anything.
constexpr int32_t PAK_ONLY_STAMP = std::numeric_limits<int32_t>::max();

// Date stamp of `name`: the modification time (clamped to signed 32 bits) of the first of the
// search candidates that exists as an entry of any kind, tried in the date-stamp order (the
// bare name before its vhdata/ form, the other candidates only outside vhdata/);
// PAK_ONLY_STAMP when the name exists only as a member of base.pak; 0 when it exists nowhere.
// Fails where the lookup in base.pak fails (a damaged archive).
Result<int32_t> file_datestamp(const std::string& name);

// Reads the file `path` whole, to its end (whatever size it gives: /proc/version says 0),
// exactly where it is named: no search, no unpacking, no loading line. A path that is missing or
// no regular file fails with "couldn't open file '%s' for reading: REASON" (the system's reason,
// "Is a directory" or "not a regular file"), one whose read fails with "couldn't read file
// '%s'", one larger than a block can hold with "file '%s' is too large".
Result<Block> read_named_file(const std::string& path);

// ---- The paths behind a name (data_file.cpp) ----
//
// Where each operation may meet the disk, each list in the order the operation tries its paths,
// for a caller that must know which of its reads and writes meet the same file (the map batch,
// which starts a preparation only after the writes whose files it reads).

// The paths one data file `name` is read from, by open_data_file and so by each candidate of
// load_data_file, data_file_length and read_data_file_part: vhdata/<name>, then <name>; the
// first that is a regular file is read.
std::vector<std::string> data_file_paths(const std::string& name);

// Every path load_data_file(name, options) may read: the data_file_paths of each of its
// candidates in turn, then those of the archive base.pak (read when no candidate is a regular
// file).
std::vector<std::string> load_paths(const std::string& name, LoadOptions options);

// The paths save_data_file(name, ...) may write: the data_file_paths of `name`, or for a name
// ending in ".pak" (5 characters or more) only `name` itself.
std::vector<std::string> save_paths(const std::string& name);

// ---- Writing files (write_file.cpp) ----
//
// Every file is written the one safe way: the bytes go to a new temporary file beside the
// target (created, never opened through an entry that is already there), which is flushed to
// the device and replaces the target only when every byte was written and the file closed;
// then the target's directory is flushed, so that the rename survives a power cut too. On a
// failure before the rename the target is untouched and the temporary file removed; a
// directory flush that fails after it fails the write with the new file in place. A file that
// replaces a regular file takes its mode (platform::NewFile); a directory, or a link to one,
// is never replaced. The parts are written one after the other, so a header goes in front of a
// large block without joining the two in memory. Nothing is printed. A write past the file-size
// limit fails like any other once the program has called platform::fail_writes_past_size_limit.

// Writes the parts as the file `path`, exactly where it is named. An entry at `path` is
// replaced, not written through: a symbolic link there (to anything but a directory) is
// replaced by the file, its target left alone. Fails with the system's reason: "couldn't open
// file 'PATH' for writing: REASON" when `path` is a directory (or a link to one) or no
// temporary file could be created beside it, "couldn't write file 'PATH': REASON" when
// writing, flushing, closing or replacing failed.
Status save_file(const std::string& path, std::span<const std::span<const uint8_t>> parts);

// A file's bytes made as they are written: the content hands each piece to `write` in order, so
// that a file far larger than memory is written a piece at a time. A content that cannot make
// its bytes raises its failure, which becomes the write's: the temporary file is removed and the
// target left as it was.
using FileContent = std::function<void(const std::function<void(std::span<const uint8_t>)>& write)>;

// save_file with the bytes made by `content`; fails as save_file does, or with the content's
// own failure.
Status save_file(const std::string& path, const FileContent& content);

// The directory flushes of a batch of data-file writes, shared: each write still flushes its
// file to the device before the rename, but leaves the flush of its directory to flush(),
// which flushes each directory once. Until then a power cut may undo a rename, which leaves the
// old file whole in its place. Directories still waiting are flushed when it goes.
class DirectoryFlushes {
public:
    DirectoryFlushes() = default;
    ~DirectoryFlushes();
    DirectoryFlushes(const DirectoryFlushes&) = delete;
    DirectoryFlushes& operator=(const DirectoryFlushes&) = delete;

    // Flushes every directory a file was written into since the last call. Fails with
    // "couldn't write file 'NAME'", NAME the last file written into the first directory that
    // could not be flushed, as the caller of save_data_file named it.
    Status flush();

private:
    friend Status save_data_file(const std::string&, std::span<const std::span<const uint8_t>>,
                                 DirectoryFlushes*);
    struct Waiting {
        std::string directory;
        std::string last_name;
    };
    std::vector<Waiting> waiting_;
};

// vhpack's write of the data file `name`: inside vhdata/ when that directory takes it and the
// name there is no directory (or link to one), else in the working directory (a name ending in
// ".pak", 5 characters or more, only where it is named). Fails with vhpack's messages, which
// name the file as the caller gave it: "couldn't open file 'NAME' for writing" when it could
// be made in neither place, "couldn't write file 'NAME'" when writing, flushing, closing or the
// final replace failed. With `shared`, the directory's flush is left to it.
Status save_data_file(const std::string& name, std::span<const std::span<const uint8_t>> parts,
                      DirectoryFlushes* shared = nullptr);

// ---- A program's output files (output_file.cpp) ----

// The files a program reads, each by the name it was given and the identity of the file that
// name led to: no file the program writes may replace one of them.
class InputFiles {
public:
    // Notes `path` as an input when it leads to a file; a name that leads nowhere is none.
    void add(const std::string& path);
    // The name of the input that is the file `identity`, or null.
    const std::string* find(const platform::FileIdentity& identity) const;

private:
    std::vector<std::pair<std::string, platform::FileIdentity>> files_;
};

// Writes the parts as the file `path` as save_file does, but only in place of nothing or of a
// regular file that is none of `inputs`: since the new file is renamed over the entry, whatever
// the entry is would be replaced. Otherwise nothing is changed and the failure says why:
// "'PATH' is a symbolic link: not replaced" (a link to anything, even one that leads nowhere),
// "'PATH' is a directory: not replaced", "'PATH' is not a regular file: not replaced" (a device,
// a FIFO, a socket) or "'PATH' is the input 'IN': not replaced". The checks come just before
// the write; an entry swapped in between by someone else is not caught, but the rename never
// writes through it.
Status save_output_file(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                        const InputFiles& inputs);
// The same with the bytes made by `content` as they are written (see FileContent).
Status save_output_file(const std::string& path, const FileContent& content,
                        const InputFiles& inputs);

// Whether `name`, taken from a file's data (an archive member's name), may be used as the name
// of a file inside a directory on every system: not empty, not "." or "..", no '/' or '\\', no
// ':' (a drive letter or a Windows stream), no control character (bytes below 0x20 and 0x7F),
// not ending in '.' or ' ' (which Windows drops), and not a Windows device name (CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9, letter case ignored, with or without an extension).
bool is_plain_file_name(std::string_view name);

// ---- A file read by offset (file_reader.cpp) ----

// A file read a part at a time, for what only needs parts of a file that may be far larger than
// memory (a PAK archive): its size, and reads at any offset, the next read after one that ended
// where it starts taking no seek. The file is sized with 64-bit offsets on every system.
class FileReader {
public:
    // Opens `path` exactly where it is named, as read_named_file does: a path that is missing
    // or no regular file fails with "couldn't open file '%s' for reading: REASON", one that
    // cannot be measured with "couldn't read file '%s'".
    static Result<FileReader> open(const std::string& path);
    // Takes the open stream `file` (closed with the reader; null: the open failure above),
    // named `path` in messages, and measures it.
    static Result<FileReader> adopt(std::FILE* file, const std::string& path);

    FileReader() = default;
    uint64_t size() const { return size_; }
    // Reads `count` bytes at `offset`; raises "couldn't read file '%s'" (the path as opened)
    // when they cannot all be read.
    void read(uint64_t offset, uint8_t* dest, size_t count);
    // A reader of this file (which must stay where it is while the reader is used).
    ByteReader reader();

private:
    struct Closer {
        void operator()(std::FILE* f) const;
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

// ---- The archive on disk (archive.cpp) ----

// Looks `member` up in the archive file `archive` (opened through the data-directory search)
// with the checks and failures of find_pak_member. A missing archive or member answers not
// found, silently. A file that cannot be measured or read fails with "couldn't read file '%s'".
Result<PakLookup> load_pak_member(const std::string& archive, const std::string& member,
                                  bool exists_only);

// The lookup behind it, over an archive of `file_size` bytes read through `read`:
// find_pak_member, then, when the member is to be loaded, its line "loading '%s' size %d (PAK
// '%s')\n" (`archive_name` names the archive) and read_pak_data. A packed member comes back as
// read_pak_data leaves it: the bytes its stream fills, and the zeros after them counted, not
// held (load_data_file makes the block of the whole size).
Result<PakLookup> load_pak_member(uint64_t file_size, const PakReader& read,
                                  const std::string& archive_name, const std::string& member,
                                  bool exists_only);

// ---- Looking at a data file (file_part.cpp) ----

// The data file `name` here is the one the loader reads for a candidate of that name:
// vhdata/<name> when that is a regular file, else <name>; no other candidate, no archive, no
// unpacking, no loading line. Both functions look at it without a word: a file that is missing
// or unreadable is just not there, so nothing is printed and nothing fails.

// The file's length in bytes; -1 when there is no such file or it cannot be measured.
int64_t data_file_length(const std::string& name);

// The `size` bytes from `offset` of the file, in a block of exactly that size; none when there
// is no such file, it holds fewer bytes there, or the block cannot be had. Only what the file
// holds is allocated.
Block read_data_file_part(const std::string& name, int64_t offset, int64_t size);

}  // namespace vh
