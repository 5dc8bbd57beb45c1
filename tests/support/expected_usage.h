// The usage text exactly as the tool must print it after an unknown argument, written out here
// on its own so that the tests do not take it from the code they check.
#pragma once

#include <string>

namespace vh::test {

inline const std::string EXPECTED_USAGE =
    "VARNHOLM DATAFILE COMPILER&PACKER v.1.6\n\n"
    "parameters:\n"
    " -scale      create scaled down tiles (8*8 and 16*16)\n"
    " -notest     don't compare datestamps, process always\n"
    " -nozip      don't compress files\n"
    " -onlytiles  process only tiles\n"
    " -onlyimg    process only non-tile graphics (1)\n"
    " -onlygfx    process only non-tile graphics (2)\n"
    " -onlyfonts  process only fonts\n"
    " -onlycomp   compile only vhdata\n"
    " -onlylayout compile only layout\n"
    " -onlymaps   process only maps\n"
    " -vis        create visibility table\n"
    " -pak <name> create pak file <name>\n"
    " -demo       process only demo features\n"
    " -smallpak   no isometric tiles\n"
    "\n";

}  // namespace vh::test
