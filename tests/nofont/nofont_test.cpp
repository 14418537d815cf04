// The program where fontconfig knows no font at all (a configuration that lists no font folder):
// no box of its own can be drawn, so every message goes to standard error, and nothing thrown
// leaves the loop or start-up. The whole process runs under that configuration, set before the
// font engine first looks (main below), which is why these tests have a program of their own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "gui/forms/messagebox.h"
#include "gui/graphics/fontengine.h"
#include "tests/unit/headless_loop.h"
#include "tests/unit/program_probes.h"

namespace {

size_t Count(const std::string& text, const std::string& what) { return program_probes::Count(text, what); }

TEST(NoFont, TheFixtureReallyHasNoFont) {
  EXPECT_THROW(gui::GetFontFace(gui::kMessageFontName, 11, false), EOutOfResources);
  EXPECT_THROW(gui::GetFontFace("MS Sans Serif", 11, true), EOutOfResources);
}

TEST(NoFont, StartUpSaysWhyOnStandardErrorOnceAndEndsWithOne) {
  testing::internal::CaptureStderr();
  std::string trace = program_probes::RunProgram("wait 1000\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find(" exit 1\n"), std::string::npos) << trace;
  // No box could open, so none is traced; the message is on standard error, once.
  EXPECT_EQ(trace.find("error"), std::string::npos) << trace;
  EXPECT_EQ(Count(err, "vindara: No usable font for"), 1u) << err;
}

// A handler's error, or a box a handler opens, where the error box cannot be drawn: the message
// goes to standard error and the loop goes on to the timer's next event.
TEST(NoFont, ErrorsInHandlersGoToStandardErrorAndTheLoopGoesOn) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"an error", [] { throw EInvalidOperation("Kameran svarar inte"); }, "vindara: Kameran svarar inte.\n"},
      {"a notice box", [] { ShowMessage("Sitt still"); }, "vindara: No usable font for \"Message Font\""},
      {"an error box", [] { ShowErrorBox("Fel"); }, "vindara: Fel.\n"},
      {"a standard exception", [] { throw std::runtime_error("trasig"); }, "vindara: trasig.\n"},
  };
  for (const Case& c : cases) {
    HeadlessLoop loop;
    int calls = 0;
    TTimer* t = loop.AddTimer("T", 1000, [&](TObject*) {
      if (++calls == 1) c.raise();
    });
    loop.Then([t] { t->SetEnabled(true); });
    loop.Wait(2500);
    testing::internal::CaptureStderr();
    loop.Run();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Count(err, c.printed), 1u) << c.what << ": " << err;
    EXPECT_EQ(loop.Lines("fire"), (std::vector<std::string>{"1000 fire T", "2000 fire T"})) << c.what;
    EXPECT_TRUE(loop.Lines("error").empty()) << c.what;
    EXPECT_TRUE(loop.AllStepsRan()) << c.what;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A configuration of fontconfig that lists no font folder, and caches of its own, so that nothing
  // remembered from an earlier start with fonts stands in for the lookup.
  char dir[] = "/tmp/vindara-nofont.XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string conf = std::string(dir) + "/fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                         "<fontconfig><cachedir>"
                      << dir << "/fontconfig</cachedir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  unsetenv("FONTCONFIG_PATH");
  setenv("XDG_CACHE_HOME", (std::string(dir) + "/cache").c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::filesystem::remove_all(dir);
  return result;
}
