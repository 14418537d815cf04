// The stored fuzz corpora as regression tests, for builds without libFuzzer: every file goes
// through its target's entry function once, as the fuzzer binary would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/targets.h"

namespace fs = std::filesystem;

namespace {

struct Target {
  const char* name;  // also the corpus directory
  void (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"description", fuzz::DescriptionBinary},
    {"dfm_text", fuzz::DescriptionText},
    {"picture", fuzz::PictureRecord},
    {"facecache", fuzz::FaceCacheFile},
};

// Names the target in gtest's listing instead of dumping the struct's bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class CorpusTest : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusTest, EveryStoredInputPasses) {
  fs::path dir = fs::path(VINDARA_FUZZ_CORPUS_DIR) / GetParam().name;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // An empty or misplaced corpus would pass without testing anything.
  ASSERT_FALSE(files.empty()) << dir;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
      GetParam().entry(data.data(), data.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << file.filename() << ": " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
