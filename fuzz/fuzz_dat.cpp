// Fuzz target: a compiled game data image (vhdata.dat) loaded as the map batch loads it: parse
// into the record store, terrain layout, then release everything.
#include "formats/dat.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vh::fuzz::run_guarded([&] { vh::load_game_data_image({data, size}); });
    // Released whether the load succeeded, failed its parse or ended in a fatal error, as the
    // map batch does; the leak checker sees anything left behind.
    vh::release_game_data();
    return 0;
}
