// The face lookup's answers kept between starts: the file's form, when its answers are trusted,
// and that a kept answer is never another face than fontconfig would give.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>

#include "gui/platform/linux/facelookup.h"
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/graphics/facecache.h"
#include "gui/graphics/fontengine.h"
#include "gui/graphics/fontengine_lookup.h"

namespace fs = std::filesystem;

namespace {

using gui::FaceCache;
using gui::FaceFile;
using gui::FormatFaceCache;
using gui::ParseFaceCache;

// The cache that the format tests below are built on, holding one entry for each awkward case of
// the file's form. A path's state is, in order, whether it exists, its inode, its size, and its
// modification and change times in nanoseconds. The refusal cases search for pieces of this text,
// such as "+ 12 2600" or "proof 3", so a change here must be followed there.
FaceCache Sample() {
  FaceCache c;
  c.context = "fontconfig 21401\nHOME=/home/anna lind";
  c.proof.push_back({"/etc/fonts/fonts.conf", {true, 12, 2600, 1700000000123456789u, 1700000000123456789u}});
  // An empty state records that the path does not exist, which is as much a part of the proof as a
  // file's size.
  c.proof.push_back({"/home/anna lind/.fonts", {}});
  // The newline and the colon followed by a digit are legal in a path, so a reader must go by the
  // stored length and not look for a separator. The zero numbers with a true flag must also stay
  // distinct from the absent path above.
  c.proof.push_back({"/odd\nname:7", {true, 0, 0, 0, 0}});
  // A default answer means the lookup found no face for this family; the file writes it as "none".
  c.answers[{false, "MS Sans Serif", 11, false, false}] = {};
  c.answers[{false, "Liberation Sans", 11, true, false}] = {
      true, "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", 0, false, false, {true, 99, 412, 5, 6}};
  c.answers[{true, "", 13, true, true}] = {true, "/f/DejaVuSans.ttc", 2, true, true, {true, 1, 2, 3, 4}};
  return c;
}

TEST(FaceCacheFile, WhatIsWrittenReadsBackToTheSameBytes) {
  const std::string text = FormatFaceCache(Sample());
  std::optional<FaceCache> read = ParseFaceCache(text);
  ASSERT_TRUE(read) << text;
  EXPECT_EQ(read->context, Sample().context);
  EXPECT_EQ(read->proof, Sample().proof);
  EXPECT_EQ(read->answers, Sample().answers);
  // Formatting must be deterministic, because a later test compares a rewritten cache file byte
  // for byte with an earlier one.
  EXPECT_EQ(FormatFaceCache(*read), text);
  // A cache with no proof and no answers is a valid file, unlike a file of no bytes, which the
  // tests below expect to be refused.
  EXPECT_TRUE(ParseFaceCache(FormatFaceCache(FaceCache{})));
}

TEST(FaceCacheFile, EveryCutShortFileIsRefused) {
  const std::string text = FormatFaceCache(Sample());
  // The lengths run from 0 to size - 1, so the last text tried lacks only its final byte. The full
  // length is left out because it must parse.
  for (size_t n = 0; n < text.size(); ++n) EXPECT_FALSE(ParseFaceCache(text.substr(0, n))) << n;
  // One byte too many is refused as well, so the reader has to account for the whole text and not
  // stop after the last answer.
  EXPECT_FALSE(ParseFaceCache(text + "\n"));
}

TEST(FaceCacheFile, ForeignAndForgedFilesAreRefused) {
  const std::string good = FormatFaceCache(Sample());
  // Makes one forged file by replacing the first occurrence of `from` in the good text. If the
  // piece is not found, the result is an empty string, which the parser would refuse anyway; the
  // EXPECT_NE keeps such a case from passing without testing anything.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? std::string() : s.replace(at, from.size(), to);
  };
  // The length is given because a plain literal would end at the NUL. Twenty characters and the
  // NUL make 21 bytes, so the prefix "21:" stays true and only the NUL itself can be the reason
  // for refusal.
  const std::string nul("/etc/fonts/fonts.con\0", 21);
  // Each case breaks one rule and leaves the rest of the text alone. For example,
  // 18446744073709551616 is 2^64, one more than 64 bits can hold. "AS Sans Serif" keeps its length
  // of 13 but would sort before "Liberation Sans", which stands ahead of it in the file.
  const std::map<std::string, std::string> cases = {
      {"another signature", with("vindara font faces 1", "vindara font faces 2")},
      {"a number with a leading zero", with("+ 12 2600", "+ 012 2600")},
      {"a negative number", with("+ 12 2600", "+ -12 2600")},
      {"a number past 64 bits", with("+ 12 2600", "+ 18446744073709551616 2600")},
      {"a count longer than its lines", with("proof 3", "proof 4")},
      {"a count shorter than its lines", with("proof 3", "proof 2")},
      {"a string longer than the file", with("21:/etc/fonts/fonts.conf", "99999:/etc/fonts/fonts.conf")},
      {"a string past the limit", with("21:/etc/fonts/fonts.conf", "5000:/etc/fonts/fonts.conf")},
      {"a NUL inside a path", with("21:/etc/fonts/fonts.conf", "21:" + nul)},
      {"an em of 0", with("find 11 0 0 13:MS", "find 0 0 0 13:MS")},
      {"an em past FreeType's", with("find 11 0 0 13:MS", "find 65536 0 0 13:MS")},
      {"a flag of 2", with("find 11 0 0 13:MS", "find 11 2 0 13:MS")},
      {"a family for the sans face", with("sans 13 1 1 0:", "sans 13 1 1 1:x")},
      {"answers out of order", with("13:MS Sans Serif", "13:AS Sans Serif")},
      {"an answer without its file", with("face 0 0 0 99 412 5 6 ", "face 0 0 0 ")},
      {"an unknown answer", with(" none\n", " maybe\n")},
      {"CRLF line ends", with("answers 3\n", "answers 3\r\n")},
      {"something after the end", good + "end\n"},
      {"an empty file", ""},
      {"a PNG", "\x89PNG\r\n\x1a\n"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ParseFaceCache(text)) << name;
}

#ifndef _WIN32
// A lookup that answers from a table, can be told its proof paths, and counts how often it is made.
class TableLookup final : public gui::ProvableFaceLookup {
 public:
  // The counter belongs to the caller and is held by reference, since the test hands the lookup
  // over and cannot ask it afterwards. The counter must outlive any question put to this object.
  TableLookup(std::map<std::string, FaceFile> table, std::vector<std::string> proof, int& asked)
      : table_(std::move(table)), proof_(std::move(proof)), asked_(asked) {}
  // Size and style are ignored, so the answer depends on the family alone. The count goes up
  // before the search, so a family that is missing counts as a question too.
  std::optional<FaceFile> Find(const std::string& family, int, bool, bool) override {
    ++asked_;
    auto it = table_.find(family);
    if (it == table_.end()) return std::nullopt;
    return it->second;
  }
  // Goes through Find with the table's "sans" entry, so one call here adds exactly one to the
  // count.
  std::optional<FaceFile> AnySans(int em, bool bold, bool italic) override { return Find("sans", em, bold, italic); }
  std::vector<std::string> ProofPaths() override { return proof_; }

 private:
  std::map<std::string, FaceFile> table_;
  std::vector<std::string> proof_;
  int& asked_;
};

class FaceCacheLookup : public ::testing::Test {
 protected:
  // Builds a folder tree named after the running test, so that tests do not share files. Removing
  // it first clears what an interrupted earlier run may have left, such as a cache file that would
  // still be trusted.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vindara-facecache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    // The face files lie outside the proven folders, so that their own states are what counts.
    fs::create_directories(root_ / "fonts");
    fs::create_directories(root_ / "faces");
    Write(root_ / "fonts.conf", "<fontconfig/>");
    Write(root_ / "faces" / "liberation.ttf", "L");
    Write(root_ / "faces" / "dejavu.ttf", "D");
    // A face's fields are its path, its index in the file, and the embolden and oblique flags.
    // DejaVu Sans has embolden set so that a test can see the flag survive being kept.
    table_ = {{"Liberation Sans", {(root_ / "faces" / "liberation.ttf").string()}},
              {"DejaVu Sans", {(root_ / "faces" / "dejavu.ttf").string(), 0, true, false}},
              {"sans", {(root_ / "faces" / "dejavu.ttf").string()}}};
    // "user-fonts" is deliberately not created: the cache has to record its absence, and a later
    // test creates it to show that this alone makes the answers stale.
    proof_ = {(root_ / "fonts.conf").string(), (root_ / "fonts").string(), (root_ / "user-fonts").string()};
    // Neither "cache" nor "vindara" exists yet, so the lookup has to create both folders before it
    // can keep anything.
    file_ = (root_ / "cache" / "vindara" / "font-faces-test").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // caller's next step. Binary mode keeps the bytes as given.
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // One start of the program: a fresh lookup over the file, asked what the program asks.
  struct Start {
    // `opened` counts how often the real lookup was made, `asked` how many questions reached it.
    // An `opened` of 0 means that everything came from the file.
    int opened = 0, asked = 0;
    std::optional<FaceFile> ms, liberation, anySans;
  };
  // The lookup is destroyed on return, so the only thing one call can pass to the next is the
  // file. The three questions cover a missing family, a found one and the sans fallback. The
  // factory captures `s` by reference, which holds because the lookup does not outlive this
  // function.
  Start Run(const std::string& context = "context") {
    Start s;
    auto lookup = gui::CreateCachedFaceLookup(file_, context, [&] {
      ++s.opened;
      return std::make_unique<TableLookup>(table_, proof_, s.asked);
    });
    s.ms = lookup->Find("MS Sans Serif", 11, false, false);
    s.liberation = lookup->Find("Liberation Sans", 11, false, false);
    s.anySans = lookup->AnySans(11, true, false);
    return s;
  }
  // Turns a missing face into a visible text, so a failed comparison prints something readable and
  // no empty optional is dereferenced.
  static std::string Path(const std::optional<FaceFile>& f) { return f ? f->path : "(none)"; }
  void ExpectAnswersOf(const Start& s) {
    EXPECT_EQ(Path(s.ms), "(none)");
    EXPECT_EQ(Path(s.liberation), table_["Liberation Sans"].path);
    EXPECT_EQ(Path(s.anySans), table_["sans"].path);
  }

  fs::path root_;
  std::map<std::string, FaceFile> table_;
  std::vector<std::string> proof_;
  std::string file_;
};

TEST_F(FaceCacheLookup, TheSecondStartAsksNobodyNotEvenForAMissingFamily) {
  Start first = Run();
  ExpectAnswersOf(first);
  EXPECT_EQ(first.opened, 1);
  // Two calls of Find and one of AnySans make three questions, and the one for the missing family
  // is among them.
  EXPECT_EQ(first.asked, 3);
  ASSERT_TRUE(fs::exists(file_));

  Start second = Run();
  ExpectAnswersOf(second);
  // This covers the missing family as well: had its empty answer not been kept, the lookup would
  // have had to be made again and the count would be 1.
  EXPECT_EQ(second.opened, 0);
  // The flags that make FreeType thicken or slant a face come back as they were given.
  Start third;
  // Run does not ask for DejaVu Sans, so the first call finds a valid file without this answer and
  // has to make the real lookup, which adds to the file. The lookup is a temporary, gone when the
  // call returns, so the second call starts from the file again.
  auto ask = [&] {
    return gui::CreateCachedFaceLookup(file_, "context", [&] {
             ++third.opened;
             return std::make_unique<TableLookup>(table_, proof_, third.asked);
           })->Find("DejaVu Sans", 11, true, false);
  };
  // The two initializers run in the order written, so `given` comes from the real lookup and
  // `kept` from the file. The count is shared by both calls, and 1 means that only the first
  // needed the real lookup.
  std::optional<FaceFile> given = ask(), kept = ask();
  ASSERT_TRUE(given && kept);
  EXPECT_EQ(third.opened, 1);
  EXPECT_EQ(kept->path, given->path);
  EXPECT_TRUE(kept->embolden);
  EXPECT_FALSE(kept->oblique);
}

// Each change the answers depend on sends the next start back to the real lookup, which then
// leaves a file that the start after it trusts again.
TEST_F(FaceCacheLookup, AnyChangeInWhatProvesTheAnswersAsksTheRealLookup) {
  // The changes take the root as a parameter because they capture nothing. Only the last case
  // replaces the default context; it leaves the disk untouched.
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> change;
    const char* context = "context";
  } cases[] = {
      {"a configuration file rewritten", [](const fs::path& root) { Write(root / "fonts.conf", "<fontconfig> </fontconfig>"); }},
      {"a configuration file touched", [](const fs::path& root) {
         // The contents and the size stay the same, so only the time stamps can give this change
         // away.
         fs::last_write_time(root / "fonts.conf", fs::last_write_time(root / "fonts.conf") + std::chrono::seconds(1));
       }},
      {"a font added to a folder", [](const fs::path& root) { Write(root / "fonts" / "new.ttf", "N"); }},
      {"a folder that was not there created", [](const fs::path& root) { fs::create_directory(root / "user-fonts"); }},
      {"a face file replaced", [](const fs::path& root) {
         // Same size, same modification time, another file: as a package upgrade leaves it.
         fs::path f = root / "faces" / "liberation.ttf";
         // The old time is read before the rename and put back after it. Both files hold one byte,
         // so size and modification time match; what still differs is the inode and the change
         // time, which a program cannot set back through this call.
         auto time = fs::last_write_time(f);
         Write(root / "other.ttf", "X");
         fs::rename(root / "other.ttf", f);
         fs::last_write_time(f, time);
       }},
      {"another environment", [](const fs::path&) {}, "another context"},
  };
  // The cases share one tree, and edits such as the added font stay in place. That does no harm,
  // since each case starts without a cache and records the tree as it then is.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "cache");
    fs::remove_all(root_ / "user-fonts");
    Run();
    // Shows that the file is trusted before the change. Without this, a lookup that never used its
    // file would pass the check for 1 below.
    ASSERT_EQ(Run().opened, 0);
    c.change(root_);
    Start changed = Run(c.context);
    EXPECT_EQ(changed.opened, 1);
    ExpectAnswersOf(changed);
    // Uses the same context as the changed start, so it shows that the file was rewritten with the
    // new proof and is trusted again.
    EXPECT_EQ(Run(c.context).opened, 0);
  }
}

TEST_F(FaceCacheLookup, AnUnreadableOrCorruptFileIsReplacedByAGoodOne) {
  Run();
  const std::string good = Read(file_);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"garbage", std::string(3000, '\xff')},
      {"empty", ""},
      {"one byte changed in a state", [&] {
         std::string s = good;
         // Replaces the first digit of the first recorded state, its inode, with a letter. The
         // length of the file stays the same, so a check of size alone would not notice.
         s[s.find("+ ") + 2] = 'x';
         return s;
       }()},
      {"another kind of file", "<?xml version=\"1.0\"?>\n<fontconfig/>\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    Write(file_, text);
    Start s = Run();
    EXPECT_EQ(s.opened, 1);
    ExpectAnswersOf(s);
    // Nothing else in the tree changed, so the same proof and the same three answers must give the
    // same bytes as before.
    EXPECT_EQ(Read(file_), good);
  }
  // Where the file should be, a folder, a link or a pipe: the real lookup answers, nothing hangs.
  fs::remove(file_);
  fs::create_directory(file_);
  EXPECT_EQ(Run().opened, 1);
  // Removes only an empty folder and throws otherwise, so this also shows that the lookup left no
  // partly written file inside.
  fs::remove(file_);
  fs::create_symlink(root_ / "fonts.conf", file_);
  EXPECT_EQ(Run().opened, 1);
  // The link's target must be unchanged: writing through the link would overwrite a file that has
  // nothing to do with the cache.
  EXPECT_EQ(Read(root_ / "fonts.conf"), "<fontconfig/>");
  fs::remove(file_);
  // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does so
  // here, so a lookup that simply opened the path would block the test for good.
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  EXPECT_EQ(Run().opened, 1);
}

// FreeType would open whatever the file names: a face that became a pipe (or a device) since is
// never taken from the cache, even where its other states were forged to match.
TEST_F(FaceCacheLookup, AFaceFileThatIsNoPlainFileIsNotTakenFromTheCache) {
  Run();
  const fs::path face = root_ / "faces" / "liberation.ttf";
  fs::remove(face);
  ASSERT_EQ(mkfifo(face.c_str(), 0600), 0);
  std::string text = Read(file_);
  // Rewrites the kept state of this one face to match the pipe and leaves the context, the proof
  // and the other answers valid. The folder "faces" is not a proof path, so the swap does not show
  // there either, and the file type is the only reason left to refuse the answer.
  const std::string forged = FormatFaceCache([&] {
    FaceCache c = *ParseFaceCache(text);
    struct stat st;
    // Reads the pipe's state without opening it, so it does not block.
    stat(face.c_str(), &st);
    for (auto& [q, a] : c.answers)
      if (a.path == face.string())
        a.file = {true, uint64_t(st.st_ino), uint64_t(st.st_size),
                  uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec),
                  uint64_t(st.st_ctim.tv_sec) * 1000000000u + uint64_t(st.st_ctim.tv_nsec)};
    return c;
  }());
  Write(file_, forged);
  EXPECT_EQ(Run().opened, 1);
}

// No cache then, but the same answers and no error.
TEST_F(FaceCacheLookup, AFolderThatCannotBeWrittenIsNoError) {
  Write(root_ / "plain-file", "");
  fs::create_directories(root_ / "read-only" / "vindara");
  // The owner keeps the execute bit, so the inner folder can still be reached; only creating
  // entries is denied.
  fs::permissions(root_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(root_ / "read-only" / "vindara", fs::perms::owner_read | fs::perms::owner_exec);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a read-only folder", (root_ / "read-only" / "vindara" / "font-faces-test").string()},
      {"a plain file where the folder should be", (root_ / "plain-file" / "vindara" / "font-faces-test").string()},
      // Where even root cannot create a file.
      {"a folder in /proc", "/proc/vindara-no-such-folder/font-faces-test"},
  };
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    // Run and the checks read the path from the fixture, so replacing it here points them at the
    // place that cannot be written.
    file_ = file;
    // The second start meets whatever the first one left behind. `opened` is not checked, because
    // root ignores the permission bits and may be able to keep a file in the read-only folder.
    for (int start = 0; start < 2; ++start) {
      Start s;
      EXPECT_NO_THROW(s = Run());
      ExpectAnswersOf(s);
    }
  }
  // The permissions are given back so that TearDown can delete the tree.
  fs::permissions(root_ / "read-only", fs::perms::owner_all);
  fs::permissions(root_ / "read-only" / "vindara", fs::perms::owner_all);
}

// A file the next start would refuse is not written: the answer is given all the same.
TEST_F(FaceCacheLookup, AnAnswerBeyondTheFilesLimitsIsGivenButNotKept) {
  // One character over the limit, the shortest family name that must not be kept.
  const std::string family(gui::kFaceCacheMaxString + 1, 'W');
  table_[family] = table_["Liberation Sans"];
  for (int start = 0; start < 2; ++start) {
    int opened = 0, asked = 0;
    auto lookup = gui::CreateCachedFaceLookup(file_, "context", [&] {
      ++opened;
      return std::make_unique<TableLookup>(table_, proof_, asked);
    });
    EXPECT_EQ(Path(lookup->Find(family, 11, false, false)), table_["Liberation Sans"].path);
    // Expected on both starts: a 1 on the second shows that the first did not keep the answer.
    EXPECT_EQ(opened, 1);
  }
}

// The real lookup's failure is the caller's, and is tried again on the next question.
TEST_F(FaceCacheLookup, ARealLookupThatCannotStartIsTriedAgain) {
  // The factory throws on its first call only. The same lookup object gets both questions, so it
  // must neither swallow the exception nor remember the failure; two tries and a good second
  // answer show both.
  int tries = 0, asked = 0;
  auto lookup = gui::CreateCachedFaceLookup(file_, "context", [&]() -> std::unique_ptr<gui::ProvableFaceLookup> {
    if (++tries == 1) throw std::runtime_error("no configuration");
    return std::make_unique<TableLookup>(table_, proof_, asked);
  });
  EXPECT_THROW(lookup->Find("Liberation Sans", 11, false, false), std::runtime_error);
  EXPECT_EQ(Path(lookup->Find("Liberation Sans", 11, false, false)), table_["Liberation Sans"].path);
  EXPECT_EQ(tries, 2);
}

TEST(FaceCacheFolder, XdgCacheHomeThenTheHomeFolder) {
  // The values are copied into strings because setenv may invalidate what getenv returned. An
  // empty optional means the variable was unset, which differs from set but empty and has to be
  // restored as such.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_CACHE_HOME", {}}, {"HOME", {}}};
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  // An empty or relative XDG_CACHE_HOME counts as unset and falls back to HOME. A HOME that is
  // unset or relative gives no cache at all.
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;  // "" for no cache at all
  } cases[] = {
      {"/tmp/xdg", "/home/anna", "/tmp/xdg/vindara/"},
      {nullptr, "/home/anna", "/home/anna/.cache/vindara/"},
      {"", "/home/anna", "/home/anna/.cache/vindara/"},
      {"relative/cache", "/home/anna", "/home/anna/.cache/vindara/"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
    c.xdg ? setenv("XDG_CACHE_HOME", c.xdg, 1) : unsetenv("XDG_CACHE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    const std::string file = gui::SystemFaceCacheFile();
    // Cuts the file name off after the last slash. For an empty result find_last_of gives npos,
    // and npos + 1 wraps to 0, so the folder is "" and matches the cases without a cache.
    EXPECT_EQ(file.substr(0, file.find_last_of('/') + 1), c.folder);
    if (*c.folder) {
      // Only the beginning of the name is fixed; the rest is left open.
      EXPECT_EQ(fs::path(file).filename().string().rfind("font-faces-", 0), 0u) << file;
    }
  }
  for (const Saved& s : saved) s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
}

// Against fontconfig itself, with a configuration of the test's own that changes what
// "Verdana" is between starts: the kept answer must always be fontconfig's.
class FaceCacheFontconfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files are needed although only DejaVuSans.ttf is copied here: the test installs the
    // Mono file later, as its "Verdana".
    if (!fs::exists(kDejaVu / "DejaVuSans.ttf") || !fs::exists(kDejaVu / "DejaVuSansMono.ttf"))
      GTEST_SKIP() << "DejaVu fonts not installed";
    root_ = fs::temp_directory_path() /
            ("vindara-facecache-fc-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "fonts");
    fs::create_directories(root_ / "conf");
    fs::copy_file(kDejaVu / "DejaVuSans.ttf", root_ / "fonts" / "DejaVuSans.ttf");
    Configure(false);
  }
  void TearDown() override { fs::remove_all(root_); }

  // DejaVu Sans Mono, where there is one, is called "Verdana" once fontconfig has scanned it
  // (fontconfig keeps that in its own cache); `reject` makes the configuration refuse the file.
  void Configure(bool reject) {
    // Opening the stream truncates the old configuration, and it is closed on return, so the next
    // start reads a complete file. The folder "conf" must already exist.
    std::ofstream conf(root_ / "conf" / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
         << "  <dir>" << (root_ / "fonts").string() << "</dir>\n"
         << "  <cachedir>" << (root_ / "fc-cache").string() << "</cachedir>\n"
         << "  <match target=\"scan\">\n"
         << "    <test name=\"family\"><string>DejaVu Sans Mono</string></test>\n"
         << "    <edit name=\"family\" mode=\"assign\"><string>Verdana</string></edit>\n  </match>\n";
    if (reject) conf << "  <selectfont><rejectfont><glob>*/DejaVuSansMono.ttf</glob></rejectfont></selectfont>\n";
    conf << "</fontconfig>\n";
  }

  // One start through the kept answers, and what fontconfig alone says, for the same questions.
  void ExpectTheSameAsFontconfig(int expectOpened, const std::string& verdana) {
    const std::string conf = (root_ / "conf" / "fonts.conf").string();
    int opened = 0;
    // Only this engine's factory counts, so the direct engine below does not disturb `opened`.
    // Both read the same configuration.
    gui::FontEngine cached(gui::CreateCachedFaceLookup((root_ / "cache" / "faces").string(), "context", [&] {
      ++opened;
      return gui::CreateFontconfigLookup(conf);
    }));
    gui::FontEngine direct(gui::CreateFontconfigLookup(conf));
    for (const char* family : {"Verdana", "MS Sans Serif", "DejaVu Sans"}) {
      for (bool bold : {false, true}) {
        SCOPED_TRACE(std::string(family) + (bold ? " bold" : ""));
        EXPECT_EQ(cached.Get(family, 11, bold).FilePath(), direct.Get(family, 11, bold).FilePath());
      }
    }
    EXPECT_EQ(fs::path(cached.Get("Verdana", 11, false).FilePath()).filename(), verdana);
    // Checked after three families in two weights: 0 means that the file answered all of them, and
    // 1 that a single real lookup served whatever was asked of it.
    EXPECT_EQ(opened, expectOpened);
  }

  inline static const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
  fs::path root_;
};

// The blocks depend on their order, as each one starts from the cache file and the fonts the
// previous one left. Where a change is followed by two starts, the first must notice it and the
// second must trust the rewritten file.
TEST_F(FaceCacheFontconfig, AChangedFontSetOrConfigurationIsNeverAnsweredFromTheOldFile) {
  {
    SCOPED_TRACE("first start: no Verdana, so DejaVu Sans");
    ExpectTheSameAsFontconfig(1, "DejaVuSans.ttf");
  }
  {
    SCOPED_TRACE("second start, nothing changed");
    ExpectTheSameAsFontconfig(0, "DejaVuSans.ttf");
  }
  {
    SCOPED_TRACE("a Verdana installed");
    fs::copy_file(kDejaVu / "DejaVuSansMono.ttf", root_ / "fonts" / "DejaVuSansMono.ttf");
    ExpectTheSameAsFontconfig(1, "DejaVuSansMono.ttf");
    ExpectTheSameAsFontconfig(0, "DejaVuSansMono.ttf");
  }
  {
    SCOPED_TRACE("the configuration refuses it");
    // The font file stays where it is, so only the configuration's own state can reveal the
    // change.
    Configure(true);
    ExpectTheSameAsFontconfig(1, "DejaVuSans.ttf");
    ExpectTheSameAsFontconfig(0, "DejaVuSans.ttf");
  }
  {
    SCOPED_TRACE("accepted again, then removed");
    Configure(false);
    ExpectTheSameAsFontconfig(1, "DejaVuSansMono.ttf");
    // The cache now holds an answer naming this very file, and the next start must not hand out a
    // path that is gone.
    fs::remove(root_ / "fonts" / "DejaVuSansMono.ttf");
    ExpectTheSameAsFontconfig(1, "DejaVuSans.ttf");
  }
}

// A configuration named in the environment is this run's alone: no file is read or written.
TEST(FaceCacheSystem, FontconfigFileInTheEnvironmentBypassesTheCache) {
  const fs::path root = fs::temp_directory_path() / "vindara-facecache-env";
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/usr/share/fonts</dir>\n"
                                     << "  <cachedir>" << (root / "fc-cache").string() << "</cachedir>\n</fontconfig>\n";
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  // Copied before setenv, which may invalidate the pointer. After that, `oldCache` is only
  // compared with null, to tell an unset variable from an empty one.
  const std::string saved = oldCache ? oldCache : "";
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  for (const char* variable : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"}) {
    SCOPED_TRACE(variable);
    // The temporary path lives until the end of the statement, and setenv copies the text, so
    // nothing dangles.
    setenv(variable, std::string(variable) == "FONTCONFIG_FILE" ? (root / "fonts.conf").c_str() : "/etc/fonts", 1);
    gui::CreateSystemFaceLookup()->Find("DejaVu Sans", 11, false, false);
    unsetenv(variable);
    // Not even the folder may appear. The variable is unset before this check, so each round tests
    // one variable alone.
    EXPECT_FALSE(fs::exists(root / "cache" / "vindara"));
  }
  // And without them, the answers are kept.
  gui::CreateSystemFaceLookup()->Find("DejaVu Sans", 11, false, false);
  // XDG_CACHE_HOME still points into the test's tree. Finding a file here shows that the
  // variables, and not an unusable folder, kept it from being written above.
  EXPECT_TRUE(fs::exists(gui::SystemFaceCacheFile()));
  oldCache ? setenv("XDG_CACHE_HOME", saved.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  fs::remove_all(root);
}

#endif  // _WIN32

}  // namespace
