// vhpack_samples: writes the sample files of the project from the test encoders, into the
// source tree given (default: the one this program was built from):
//   examples/coast.map, isles.map, harbour.map, harbour.vhm, vhdata.dat, base.pak
//   fuzz/corpus/<target>/   each target's seeds; the directory is emptied first
// Run it after changing an encoder or a sample, then commit what it wrote; test_samples fails
// until the committed files are what it writes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/encoders/samples.h"

namespace {

namespace fs = std::filesystem;
using vh::test::SampleFile;

void write_sample(const fs::path& dir, const SampleFile& file) {
    const fs::path path = dir / file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: vhpack_samples [source directory]\n");
        return 2;
    }
    const fs::path root = argc == 2 ? fs::path(argv[1]) : fs::path(VHPACK_SOURCE_DIR);
    try {
        if (!fs::is_directory(root / "examples") || !fs::is_directory(root / "fuzz"))
            throw std::runtime_error(root.string() + " holds no examples/ and fuzz/");
        const auto examples = vh::test::example_files();
        for (const SampleFile& file : examples) write_sample(root / "examples", file);
        std::printf("examples: %zu files\n", examples.size());
        for (const auto& corpus : vh::test::fuzz_seed_corpora(root / "tests" / "fixtures")) {
            const fs::path dir = root / "fuzz" / "corpus" / corpus.target;
            fs::remove_all(dir);
            fs::create_directories(dir);
            for (const SampleFile& seed : corpus.seeds) write_sample(dir, seed);
            std::printf("%s: %zu seeds\n", corpus.target.c_str(), corpus.seeds.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vhpack_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
