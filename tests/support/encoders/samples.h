// The sample files of the project, built from the encoders: the data of examples/ (the demo's
// map pictures, an existing map image and the game data) and the seed corpora of the fuzz
// targets. The generator program writes them; a test checks the committed copies against them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/encoders/bytes.h"

namespace vh::test {

struct SampleFile {
    std::string name;
    Bytes bytes;
};

// The files of examples/ that are made here:
//   coast.map     PCX, 96 x 64, run-length encoded: sea to the west, a winding coast, hills
//   isles.map     IFF-ILBM, 80 x 56, 8 planes, ByteRun1: a sea with a few islands
//   harbour.map   PCX, 64 x 48: a bay with a pier
//   harbour.vhm   the map image of harbour.map, named "Old Harbour" (GFX image stored plain)
//   vhdata.dat    the example game data set (example_set)
//   base.pak      a PAK archive of a fourth map, 48 x 32: fjord.map (a PCX picture stored as a
//                 PACK container) and its map image fjord.vhm, named "The Fjord", as vhpack
//                 writes it
std::vector<SampleFile> example_files();

// The seeds of one fuzz target, written to fuzz/corpus/<target>/.
struct SeedCorpus {
    std::string target;
    std::vector<SampleFile> seeds;
};

// Every target's seeds: small valid (and a few deliberately odd) files of its input format,
// built here, and for the picture targets copies of the picture files committed below
// `fixtures` (made by independent programs), named fixture_<path with '_' for '/'>. Files
// below fixtures/fuzz (inputs that once failed) and files over 64 KiB are not copied.
std::vector<SeedCorpus> fuzz_seed_corpora(const std::filesystem::path& fixtures);

}  // namespace vh::test
