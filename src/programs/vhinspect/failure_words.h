// Plain words for why the contact sheet cannot show a file, for its card: what happened, as a
// modder would say it ("the packed image is cut short: 412 of 6,922 bytes"), above the technical
// message of the error line ("inflate() returned -5 (the stream ends before its end)"). The words
// come from the file's bytes and entries, read again with the library's own readers, never from
// the message's text; they name no function and no code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vh::inspect {

// Why the bytes of a file the sheet read whole are no map image it can show: the first thing
// wrong, in reading order (the header, the packed image's header and data, the picture inside
// and its size, a map of no pixels), or what kind of file it is instead. Where the bytes hold
// nothing wrong (memory ran out while reading them), "there was not enough memory to read it".
std::string damage_in_words(std::span<const uint8_t> bytes);

// Why the entry `path` could not be read as a file: a directory, a special file, a link that
// leads nowhere, an entry that went away, or a file that could not be read.
std::string unread_in_words(const std::string& path);

// Why `what` ("its PNG", "its thumbnail") was not written as `path`: the kind of entry in its
// place, `is_input` when it is one of the files the command reads, or the system's refusal.
std::string unwritten_in_words(const std::string& what, const std::string& path, bool is_input);

// A count with its thousands grouped: 6922 as "6,922".
std::string grouped(int64_t n);

}  // namespace vh::inspect
