// The entry of vhdat: the commands run with the standard streams, set up as every program has
// them (programs/cli/command_line.h, programs/console.h).
#include "programs/cli/command_line.h"
#include "programs/vhdat/commands.h"

int main(int argc, char** argv) {
    return vh::cli::main_of(argc, argv, "vhdat", vh::dat::run_vhdat);
}
