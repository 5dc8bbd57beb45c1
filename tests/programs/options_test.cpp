// The command line: which arguments are options, what each sets, and how the run ends for the
// cases that never reach the map batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "programs/vhpack/options.h"
#include "support/expected_usage.h"

namespace vh {
namespace {

using Action = Options::Action;

// One row pairs the arguments, without the program name, with the four Options fields that parsing
// must leave behind.
struct OptionCase {
    std::vector<std::string> args;
    Action action;
    bool process_always;
    bool compress_output;
    // What is left of the first unknown argument once one leading '-' is dropped: "--nozip" leaves
    // "-nozip". Both "-" and "" leave it empty, as a run without an error does, so action is what
    // tells those cases apart.
    std::string unknown;
};

// googletest finds this by argument-dependent lookup and prints the row when a case fails; the
// quotes make an empty argument or the trailing blank of "-nozip " visible.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << "vhpack";
    for (const std::string& a : c.args) *os << " '" << a << "'";
}

class ParseOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOptions, SettingsAndAction) {
    const OptionCase& c = GetParam();
    std::vector<const char*> argv = {"vhpack"};
    // The pointers borrow the strings of c.args, which outlive the call. The count passed on
    // includes the program name, so a row without arguments passes 1.
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    Options o = parse_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.process_always, c.process_always);
    EXPECT_EQ(o.compress_output, c.compress_output);
    EXPECT_EQ(o.unknown, c.unknown);
}

// Rows that end in "-x" show what survives an error: "-notest" keeps its setting, while the
// no_work action of "-onlyimg" gives way to unknown_argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptions,
    ::testing::Values(
        OptionCase{{}, Action::convert_maps, false, true, ""},
        OptionCase{{"-notest"}, Action::convert_maps, true, true, ""},
        OptionCase{{"/ONLYMAPS"}, Action::convert_maps, true, true, ""},
        OptionCase{{"-NoZip", "/nozip"}, Action::convert_maps, false, false, ""},
        OptionCase{{"-scale", "-vis", "-tile", "-3d", "-2d", "-demo", "-smallpak"},
                   Action::convert_maps,
                   false,
                   true,
                   ""},
        // "pak" takes the next argument unread, whatever it looks like.
        OptionCase{{"-pak", "-nozip"}, Action::convert_maps, false, true, ""},
        OptionCase{{"-pak", "-onlyimg"}, Action::convert_maps, false, true, ""},
        OptionCase{{"-pak", "nozip", "-nozip"}, Action::convert_maps, false, false, ""},
        OptionCase{{"-nozip", "-pak"}, Action::convert_maps, false, false, ""},
        OptionCase{{"-rewrite"}, Action::no_work, false, true, ""},
        OptionCase{{"-onlygfx", "-nozip"}, Action::no_work, false, false, ""},
        OptionCase{{"nozip"}, Action::unknown_argument, false, true, "nozip"},
        OptionCase{{"--nozip"}, Action::unknown_argument, false, true, "-nozip"},
        OptionCase{{"-"}, Action::unknown_argument, false, true, ""},
        OptionCase{{""}, Action::unknown_argument, false, true, ""},
        OptionCase{{"-nozip "}, Action::unknown_argument, false, true, "nozip "},
        // The first unknown argument ends the reading; nothing after it is looked at.
        OptionCase{{"-notest", "-x", "-nozip"}, Action::unknown_argument, true, true, "x"},
        OptionCase{{"-onlyimg", "-x"}, Action::unknown_argument, false, true, "x"}));

TEST(RunTool, UnknownArgumentShowsTheUsageAndEndsWithStatus2) {
    const std::string& usage = test::EXPECTED_USAGE;
    // The "%s" must come out as typed, which would not happen if the argument became part of a
    // format string.
    std::string arg = "-100%s";
    char* argv[] = {const_cast<char*>("vhpack"), arg.data(), nullptr};
    OutputCapture capture;
    EXPECT_EQ(run_tool(2, argv), EXIT_UNKNOWN_ARGUMENT);
    EXPECT_EQ(capture.text(), "\nunknown parameter '100%s'\n\n" + usage);
    EXPECT_EQ(usage_text(), usage);
}

TEST(RunTool, EveryNoWorkOptionPrintsTwoEmptyLines) {
    // Each option is copied into a string of its own, because argv needs characters that may be
    // written to. "/OnlyGfx" takes the slash and mixed letter case down this path too.
    for (std::string option : {"-onlytiles", "-onlyimg", "-onlyfonts", "-onlycomp", "-oldcomp",
                               "-rewrite", "/OnlyGfx", "-onlylayout"}) {
        char* argv[] = {const_cast<char*>("vhpack"), option.data(), nullptr};
        OutputCapture capture;
        EXPECT_EQ(run_tool(2, argv), EXIT_NORMAL) << option;
        EXPECT_EQ(capture.text(), "\n\n") << option;
    }
}

}  // namespace
}  // namespace vh
