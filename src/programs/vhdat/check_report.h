// What check prints: the report of a game data file or text as vhinspect's info shows game
// data (the record counts, the string store, the terrain layout, vhpack's verdict), each
// terrain with the line of its record in a text; and how a refusal of the terrain check is
// told, vhpack's message first, then the record it is due to.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gamedata/dat.h"
#include "gamedata/dat_text.h"
#include "programs/cli/command_line.h"

namespace vh::dat {

using cli::Run;

// The report of `file`, whose bytes are `bytes`: a DAT image or PACK container holding one is
// taken as vhpack loads it, anything else as a text, which is compiled first (its errors told
// as compile tells them, with no report). The run fails unless vhpack would take the data; a
// file that is neither is told so.
void check_file(Run& run, const std::string& file, std::span<const uint8_t> bytes);

// Tells the errors of a text: each at its line and column, then how many there are in all when
// not every one was kept.
void report_text_errors(Run& run, const std::string& file, const CompiledText& compiled);

// Tells why vhpack refuses the data `check` is of: vhpack's message, then, where one record is
// the cause, that record (at its line when `compiled`, the text it came from, is given), or the
// required overlay types that are missing.
void report_check_failure(Run& run, const std::string& file, const Result<GameDataCheck>& check,
                          const CompiledText* compiled);

}  // namespace vh::dat
