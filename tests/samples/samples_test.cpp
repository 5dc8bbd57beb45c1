// The committed sample files (examples/ and the fuzz seeds) are exactly what the generator
// writes, so that they can always be made again from the encoders. After a wanted change,
// build/tests/vhpack_samples writes them anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/encoders/samples.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = VHPACK_SOURCE_DIR;

void expect_committed(const fs::path& path, const Bytes& made) {
    ASSERT_TRUE(file_exists(path)) << path << " is missing: run vhpack_samples";
    EXPECT_TRUE(read_file(path) == made) << path << " differs from what vhpack_samples writes";
}

TEST(Samples, ExamplesAreWhatTheGeneratorWrites) {
    for (const SampleFile& file : example_files())
        expect_committed(SOURCE / "examples" / file.name, file.bytes);
}

TEST(Samples, FuzzSeedsAreWhatTheGeneratorWritesAndNothingElse) {
    for (const SeedCorpus& corpus : fuzz_seed_corpora(SOURCE / "tests" / "fixtures")) {
        SCOPED_TRACE(corpus.target);
        const fs::path dir = SOURCE / "fuzz" / "corpus" / corpus.target;
        std::set<std::string> made, committed;
        for (const SampleFile& seed : corpus.seeds) {
            made.insert(seed.name);
            expect_committed(dir / seed.name, seed.bytes);
        }
        for (const auto& entry : fs::directory_iterator(dir))
            committed.insert(entry.path().filename().string());
        EXPECT_EQ(committed, made);
    }
}

}  // namespace
}  // namespace vh::test
