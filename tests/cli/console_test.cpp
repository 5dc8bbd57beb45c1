// Windows: what the programs show on a console and what arrives when a name is typed at one,
// read back from the console's screen (run_in_console). The console shows the same text a
// redirected run writes, character for character, names outside every code page included;
// a stream that is not the console gets the same bytes as in a redirected run.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/map_fixtures.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

// Two pictures with names outside ASCII, and the names typed for them: one in the Western
// code pages, one in none of them.
const std::vector<std::string> PICTURES = {"küste.map", "νησιά.map"};
const std::string TYPED = "Küste Nord\nΝησιά Ωρ\n";

void write_pictures() {
    int seed = 1;
    for (const std::string& name : PICTURES) write_file(utf8_path(name), make_pcx(4, 3, seed++));
}

// A text as the console's screen holds it: each line without the spaces at its end.
std::string as_screen(const std::string& text) {
    std::string out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
        begin = end + 1;
    }
    return out;
}

// vhpack's output with what the console echoes of the typed lines: each after its prompt.
std::string with_echo(const std::string& out, const std::string& typed) {
    std::string result;
    size_t at = 0, typed_at = 0;
    for (size_t prompt = out.find("type map name for '"); prompt != std::string::npos;
         prompt = out.find("type map name for '", at)) {
        const size_t line_end = out.find('\n', prompt) + 1;
        const size_t typed_end = typed.find('\n', typed_at) + 1;
        result += out.substr(at, line_end - at) + typed.substr(typed_at, typed_end - typed_at);
        at = line_end;
        typed_at = typed_end;
    }
    return result + out.substr(at);
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The map images the batch wrote for PICTURES.
std::vector<Bytes> images() {
    std::vector<Bytes> out;
    for (const std::string& name : PICTURES)
        out.push_back(read_file(utf8_path(name.substr(0, name.size() - 4) + ".vhm")));
    return out;
}

struct Reference {
    RunResult run;
    std::vector<Bytes> images;
};

// The same batch with its standard streams redirected, in a directory of its own.
Reference redirected_batch(std::string_view input) {
    TempDir dir;
    write_pictures();
    RunResult run = run_vhpack({}, input);
    return {run, images()};
}

TEST(Console, NamesTypedAtTheConsoleArriveAndShowAsTyped) {
    const Reference ref = redirected_batch(TYPED);
    ASSERT_EQ(ref.run.status, 0);
    TempDir dir;
    write_pictures();
    const ConsoleRun r = run_in_console(VHPACK_EXE, {}, TYPED);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, as_screen(with_echo(ref.run.out, TYPED)));
    EXPECT_EQ(images(), ref.images);
}

// With standard output redirected, the names typed at the console still arrive in UTF-8, and
// the file gets the bytes of a run that is redirected whole.
TEST(Console, RedirectedOutputKeepsItsBytesWhileNamesAreTyped) {
    const Reference ref = redirected_batch(TYPED);
    TempDir dir;
    write_pictures();
    const ConsoleRun r = run_in_console(VHPACK_EXE, {}, TYPED, {.out_to_file = true});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ref.run.raw);
    EXPECT_EQ(r.screen, TYPED);  // the console's echo, nothing else
    EXPECT_EQ(images(), ref.images);
}

// A line that begins with Ctrl-Z ends the typed input, as the end of a redirected input does;
// a Ctrl-Z inside a line is part of the name.
TEST(Console, CtrlZAtTheStartOfALineEndsTheInput) {
    const Reference ref = redirected_batch("We\x1Ast\n");
    TempDir dir;
    write_pictures();
    const ConsoleRun r = run_in_console(VHPACK_EXE, {}, "We\x1Ast\n\x1A\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(images(), ref.images);
    // The console's echo of the typed lines aside (it shows Ctrl-Z in a way of its own), the
    // screen is the redirected run's output.
    std::string screen = r.screen;
    for (size_t prompt = screen.find("type map name for '"); prompt != std::string::npos;
         prompt = screen.find("type map name for '", prompt + 1)) {
        const size_t echo = screen.find('\n', prompt) + 1;
        screen.erase(echo, screen.find('\n', echo) + 1 - echo);
    }
    EXPECT_EQ(screen, as_screen(ref.run.out)) << r.screen;
}

// A stored name that is no UTF-8 (written in Windows-1252 long ago) shows U+FFFD where its
// bytes are not UTF-8, and the text around it as it is.
TEST(Console, BytesThatAreNoUtf8ShowAsTheReplacementCharacter) {
    TempDir dir;
    write_file("coast.map", make_pcx(2, 2, 1));
    const Bytes stored = map_image("K\xfcste \xe2\x82\xac", 2, 2, Bytes(782, 0));
    write_file("coast.vhm", stored);
    const RunResult ref = run_vhpack({"-notest"});
    ASSERT_NE(ref.out.find("map name 'K\xfcste \xe2\x82\xac'\n"), std::string::npos) << ref.out;
    std::string expected = ref.out;
    expected.replace(expected.find("K\xfcste"), 2, "K\xef\xbf\xbd");
    write_file("coast.vhm", stored);
    const ConsoleRun r = run_in_console(VHPACK_EXE, {"-notest"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, as_screen(expected));
}

bool outside_ascii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// The reports on standard output and the error lines on standard error of vhinspect and vhdat,
// each stream on the console or in a file.
TEST(Console, ReportsAndErrorsShowOnTheConsoleAndKeepTheirBytesInFiles) {
    TempDir dir;
    write_file(utf8_path("küste.vhm"), map_image("Küste Nord", 2, 1, gfx_image(2, 1, 0)));
    write_file(utf8_path("küste.txt"), "Küste\n");  // no game data: vhdat names the 'ü'
    struct Program {
        const char* exe;
        std::vector<std::string> args;
    };
    for (const Program& p : {Program{VHINSPECT_EXE, {"küste.vhm", "Ωmissing.vhm"}},
                             Program{VHDAT_EXE, {"check", "küste.txt"}}}) {
        const RunResult ref = run_program(p.exe, p.args);
        ASSERT_TRUE(outside_ascii(ref.err)) << ref.err;
        ASSERT_TRUE(ref.out.empty() || outside_ascii(ref.out)) << ref.out;
        struct Case {
            const char* what;
            ConsoleStreams files;
            std::string screen;
            std::string out;
            std::string err;
        };
        for (const Case& c : {
                 Case{"both on the console", {}, as_screen(ref.out + ref.err), "", ""},
                 Case{"errors to a file",
                      {.err_to_file = true},
                      as_screen(ref.out),
                      "",
                      crlf(ref.err)},
                 Case{"the report to a file",
                      {.out_to_file = true},
                      as_screen(ref.err),
                      crlf(ref.out),
                      ""},
             }) {
            const ConsoleRun r = run_in_console(p.exe, p.args, "", c.files);
            EXPECT_EQ(r.status, ref.status) << p.exe << ": " << c.what;
            EXPECT_EQ(r.screen, c.screen) << p.exe << ": " << c.what;
            EXPECT_EQ(r.out, c.out) << p.exe << ": " << c.what;
            EXPECT_EQ(r.err, c.err) << p.exe << ": " << c.what;
        }
    }
}

}  // namespace
}  // namespace vh::test
#endif
