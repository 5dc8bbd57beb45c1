// The entry of vhinspect: the commands run with the standard streams, set up as every program
// has them (programs/cli/command_line.h, programs/console.h).
#include "programs/cli/command_line.h"
#include "programs/vhinspect/commands.h"

int main(int argc, char** argv) {
    return vh::cli::main_of(argc, argv, "vhinspect", vh::inspect::run_inspector,
                            vh::inspect::lost_output_status);
}
