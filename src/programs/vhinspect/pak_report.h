// The report of a PAK archive, made as the archive is read by offset, and info's report of one
// file, written as it is made.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "core/result.h"
#include "formats/byte_reader.h"
#include "programs/vhinspect/fields.h"
#include "programs/vhinspect/report.h"

namespace vh::inspect {

// The facts of the PAK archive of `size` bytes that `read` reads, handed to `sink` as they are
// found: the header's, one `members` item per directory entry in order, the totals and the
// check, for which every packed member is inflated a piece at a time with one inflate state.
// What it holds besides the sink's is a few windows of the archive and a few dozen bytes for
// each distinct member name. Returns the report's failure.
std::optional<std::string> pak_report(ReportSink& sink, uint64_t size, const ByteReader& read);

// The same facts of an archive held in memory, kept in `r` (its failure included).
void pak_report(FileReport& r, std::span<const uint8_t> bytes);

// info's report of the file `file`, written to `out` in text (after a blank line when
// `separated`) or in JSON as it is made: a PAK archive is read by offset, a part at a time, and
// its report written as it goes; any other file is read whole and reported as inspect_file
// reports it. The bytes are those of render_text or render_json of inspect_file's report.
// Returns the report's failure; a file that cannot be read fails with read_named_file's
// message, nothing written.
Result<std::optional<std::string>> write_report(std::ostream& out, const std::string& file,
                                                bool json, bool separated);

}  // namespace vh::inspect
