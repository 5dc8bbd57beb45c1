// vhpack's command line and run. The tool accepts the whole option set of the data-file
// compiler and packer it belongs to, but its only work is the map batch: the options that
// select other work end the run without doing anything, and most others are accepted and have
// no effect here.
#include "programs/vhpack/options.h"

#include <iostream>

#include "core/messages.h"
#include "core/result.h"
#include "core/text.h"
#include "maps/maps.h"

namespace vh {

namespace {

enum class Effect {
    none,          // accepted, nothing to do in this tool
    always,        // convert every picture, date stamps or not
    no_compress,   // write the GFX images unpacked
    no_work,       // selects work outside map processing: the run ends without any (what it
                   // would do with the date stamps is never asked, so it sets nothing else)
    skip_operand,  // "pak": the next argument is its operand and is not looked at
};

struct OptionDef {
    const char* keyword;
    Effect effect;
};

constexpr OptionDef OPTIONS[] = {
    {"scale", Effect::none},        {"notest", Effect::always},   {"nozip", Effect::no_compress},
    {"onlytiles", Effect::no_work}, {"onlyimg", Effect::no_work}, {"onlyfonts", Effect::no_work},
    {"onlycomp", Effect::no_work},  {"oldcomp", Effect::no_work}, {"rewrite", Effect::no_work},
    {"onlymaps", Effect::always},   {"onlygfx", Effect::no_work}, {"onlylayout", Effect::no_work},
    {"pak", Effect::skip_operand},  {"vis", Effect::none},        {"tile", Effect::none},
    {"3d", Effect::none},           {"2d", Effect::none},         {"demo", Effect::none},
    {"smallpak", Effect::none},
};

constexpr std::string_view USAGE =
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

const OptionDef* find_option(std::string_view keyword) {
    for (const OptionDef& def : OPTIONS)
        if (equals_nocase(keyword, def.keyword)) return &def;
    return nullptr;
}

}  // namespace

std::string_view usage_text() { return USAGE; }

Options parse_options(int argc, const char* const* argv) {
    Options options;
    bool maps_wanted = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) {
            options.action = Options::Action::unknown_argument;
            options.unknown = std::string(arg);
            return options;
        }
        // Only one prefix character is dropped and the rest is compared untrimmed.
        const OptionDef* def = find_option(arg.substr(1));
        if (def == nullptr) {
            options.action = Options::Action::unknown_argument;
            options.unknown = std::string(arg.substr(1));
            return options;
        }
        switch (def->effect) {
            case Effect::none: break;
            case Effect::always: options.process_always = true; break;
            case Effect::no_compress: options.compress_output = false; break;
            case Effect::no_work: maps_wanted = false; break;
            case Effect::skip_operand:
                if (i + 1 < argc) ++i;
                break;
        }
    }
    if (!maps_wanted) options.action = Options::Action::no_work;
    return options;
}

int run_tool(int argc, char** argv) {
    emit("\n");
    Options options = parse_options(argc, argv);
    switch (options.action) {
        case Options::Action::unknown_argument:
            emit(format_string("unknown parameter '%s'\n\n", options.unknown.c_str()));
            emit(usage_text());
            return EXIT_UNKNOWN_ARGUMENT;
        case Options::Action::no_work: emit("\n"); return EXIT_NORMAL;
        case Options::Action::convert_maps: break;
    }
    BatchSettings settings = default_batch_settings();
    settings.process_always = options.process_always;
    settings.convert.compress_output = options.compress_output;
    raise_failure(process_maps(settings, std::cin));
    emit("\n");
    return EXIT_NORMAL;
}

}  // namespace vh
