// The man pages against the programs: every option of vhpack's usage text has an entry in
// vhpack.1, and every option vhpack.1 lists is one the command line accepts; vhinspect.1 and
// vhdat.1 have exactly the synopsis lines, commands and options of their programs' help texts. The options and
// commands are read out of the texts themselves, so a new one in either fails here until the
// other has it too.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs/vhdat/commands.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhpack/options.h"

namespace vh {
namespace {

// One line of a man page as plain text: its macro ("" for a text line) and its words with the
// font changes and escapes of roff taken out.
struct ManLine {
    std::string macro;
    std::string text;
};

std::string plain(const std::string& roff) {
    std::string out;
    for (size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] != '\\' || i + 1 == roff.size()) {
            out += roff[i];
            continue;
        }
        const char next = roff[++i];
        if (next == 'f' && i + 1 < roff.size()) {
            ++i;  // \fB, \fI, \fR, \fP: a font change
        } else if (next == '-') {
            out += '-';
        } else if (next == 'e') {
            out += '\\';
        } else if (next == '&') {
            // zero-width
        } else {
            out += next;
        }
    }
    return out;
}

// The arguments of a macro line; quotes group words. The font macros that alternate two
// fonts (.BR, .IR, .BI, ...) join their arguments, the others separate them by a space.
std::string macro_text(const std::string& macro, const std::string& rest) {
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, any = false;
    for (char c : rest) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            arg += c;
            any = true;
        }
    }
    if (any) args.push_back(arg);
    const bool alternating = macro.size() == 2 &&
                             std::string("BIR").find(macro[0]) != std::string::npos &&
                             std::string("BIR").find(macro[1]) != std::string::npos;
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && !alternating) text += ' ';
        text += plain(args[i]);
    }
    return text;
}

// The lines of each section of a man page, by the section's name.
std::map<std::string, std::vector<ManLine>> read_man_page(const std::string& name) {
    const std::string path = std::string(VHPACK_SOURCE_DIR) + "/man/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::map<std::string, std::vector<ManLine>> sections;
    std::string section, line;
    while (std::getline(in, line)) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        ManLine entry;
        if (!line.empty() && line[0] == '.') {
            const size_t space = line.find(' ');
            entry.macro =
                line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
            entry.text =
                space == std::string::npos ? "" : macro_text(entry.macro, line.substr(space + 1));
        } else {
            entry.text = plain(line);
        }
        if (entry.macro == "SH") {
            section = entry.text;
            continue;
        }
        sections[section].push_back(entry);
    }
    return sections;
}

// The first word of the line after each .TP of a section: the tags of a list.
std::vector<std::string> tags(const std::vector<ManLine>& lines) {
    std::vector<std::string> found;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].macro != "TP") continue;
        const std::string& text = lines[i + 1].text;
        found.push_back(text.substr(0, text.find(' ')));
    }
    return found;
}

// The lines of a text that match a pattern, by its first group.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

TEST(ManPages, VhpackListsEveryOptionOfTheUsageTextAndOnlyAcceptedOnes) {
    const auto page = read_man_page("vhpack.1");
    ASSERT_TRUE(page.count("OPTIONS"));
    const std::vector<std::string> listed = tags(page.at("OPTIONS"));
    const std::set<std::string> in_page(listed.begin(), listed.end());

    // Usage lines: " -keyword  what it does".
    const std::vector<std::string> in_usage =
        matches(std::string(usage_text()), std::regex("(?:^|\n) (-[^ \n]+)"));
    ASSERT_FALSE(in_usage.empty());
    for (const std::string& option : in_usage)
        EXPECT_TRUE(in_page.count(option)) << option << " is in the usage text, not in vhpack.1";

    ASSERT_FALSE(listed.empty());
    for (const std::string& option : listed) {
        const char* argv[] = {"vhpack", option.c_str()};
        EXPECT_NE(parse_options(2, argv).action, Options::Action::unknown_argument)
            << option << " is in vhpack.1, but vhpack does not take it";
    }
}

// The man page of a program with commands against its help text.
void expect_page_of_help(const std::string& program, const std::string& help) {
    const auto page = read_man_page(program + ".1");
    ASSERT_TRUE(page.count("SYNOPSIS") && page.count("COMMANDS") && page.count("OPTIONS"));

    // The synopsis: "usage: PROGRAM ..." and the lines under it, in the same order.
    std::vector<std::string> help_synopsis =
        matches(help, std::regex("(?:^usage: |\n {7})(" + program + "[^\n]*)"));
    std::vector<std::string> page_synopsis;
    for (const ManLine& line : page.at("SYNOPSIS"))
        if (line.macro.empty()) page_synopsis.push_back(line.text);
    ASSERT_FALSE(help_synopsis.empty());
    EXPECT_EQ(page_synopsis, help_synopsis);

    // The commands: "  name      what it does".
    const std::vector<std::string> help_commands = matches(help, std::regex("\n  ([a-z]+) {2,}"));
    ASSERT_FALSE(help_commands.empty());
    EXPECT_EQ(tags(page.at("COMMANDS")), help_commands);

    // The options: every -x or --word that stands on its own anywhere in the help text.
    const std::vector<std::string> found =
        matches(help, std::regex("(?:^|[ \n\\[|(])(--?[a-z][a-z-]*)"));
    const std::set<std::string> help_options(found.begin(), found.end());
    const std::vector<std::string> listed = tags(page.at("OPTIONS"));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), help_options);
}

TEST(ManPages, VhinspectHasTheSynopsisCommandsAndOptionsOfTheHelpText) {
    expect_page_of_help("vhinspect", inspect::help_text());
}

TEST(ManPages, VhdatHasTheSynopsisCommandsAndOptionsOfTheHelpText) {
    expect_page_of_help("vhdat", dat::help_text());
}

}  // namespace
}  // namespace vh
