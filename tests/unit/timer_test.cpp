// Timers on the virtual clock: countdowns, the no-op enable, periodic firing without catch-up,
// handlers that wait in a notice box, and the quit request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/forms/messagebox.h"
#include "tests/unit/headless_loop.h"
#include "tests/unit/program_probes.h"

using Lines = std::vector<std::string>;

TEST(TimerTest, EnablingStartsAFreshCountdownAndEnablingAgainChangesNothing) {
  HeadlessLoop loop;
  TTimer* t = loop.AddTimer("T", 1000, [](TObject*) {});
  loop.Wait(500);
  loop.Then([t] { t->SetEnabled(true); });  // due at 1500, 2500, ...
  loop.Wait(1200);
  loop.Then([t] { t->SetEnabled(true); });  // at 1700: must not restart (that would give 2700)
  loop.Wait(1000);
  loop.Then([t] { t->SetEnabled(false); });  // at 2700
  loop.Then([t] { t->SetEnabled(false); });
  loop.Wait(1000);
  loop.Then([t] { t->SetEnabled(true); });  // at 3700: a fresh countdown, not the old 500 grid
  loop.Wait(2100);
  loop.Run();

  EXPECT_EQ(loop.trace, (Lines{"500 timer T on", "1500 fire T", "2500 fire T", "2700 timer T off",
                               "3700 timer T on", "4700 fire T", "5700 fire T"}));
}

TEST(TimerTest, HandlerWaitingInANoticeIsNotReenteredAndDoesNotCatchUp) {
  HeadlessLoop loop;
  int calls = 0;
  // Periodic; its first call waits in a notice box from 1000 until the user dismisses it at 5500.
  loop.AddTimer("Slow", 1000, [&](TObject*) {
    if (++calls == 1) ShowMessage(Utf8ToAnsi("vänta"));
  });
  // Another timer, which the notice's own loop keeps serving.
  loop.AddTimer("Other", 700, [](TObject*) {});
  loop.Then([&] {
    static_cast<TTimer*>(loop.app.FindComponent("Slow"))->SetEnabled(true);
    static_cast<TTimer*>(loop.app.FindComponent("Other"))->SetEnabled(true);
  });
  loop.Wait(5500);
  loop.Key(gui::KeyCode::Return);
  loop.Wait(2000);
  loop.Run();

  // The events due at 2000 to 5000 came while the handler still ran: dropped, not stacked, and not
  // delivered late when it returned. Periodic again from 6000.
  EXPECT_EQ(loop.Lines("fire Slow"), (Lines{"1000 fire Slow", "6000 fire Slow", "7000 fire Slow"}));
  EXPECT_EQ(loop.Lines("notice"), (Lines{"1000 notice open \"vänta\"", "5500 notice close"}));
  Lines other;
  for (int ms = 700; ms <= 7500; ms += 700) other.push_back(std::to_string(ms) + " fire Other");
  EXPECT_EQ(loop.Lines("fire Other"), other);
}

TEST(TimerTest, NoTimerEventIsHandledAfterTheQuitRequest) {
  HeadlessLoop loop;
  std::vector<std::string> ran;
  // A and B come due at the same moment; A asks to end, so B must not run. C would fire every
  // 300 ms: nothing of it after the request either.
  TTimer* a = loop.AddTimer("A", 1000, [&](TObject*) {
    loop.app.Terminate();
    ran.push_back("A to its end");
  });
  TTimer* b = loop.AddTimer("B", 1000, [&](TObject*) { ran.push_back("B"); });
  TTimer* c = loop.AddTimer("C", 300, [](TObject*) {});
  loop.Then([&] {
    a->SetEnabled(true);
    b->SetEnabled(true);
    c->SetEnabled(true);
  });
  loop.Wait(5000);
  loop.Then([] {});
  loop.Run();

  EXPECT_EQ(ran, (Lines{"A to its end"}));
  EXPECT_TRUE(loop.app.Terminated());
  EXPECT_FALSE(loop.AllStepsRan()) << "the loop went on after the quit request";
  EXPECT_EQ(loop.trace, (Lines{"0 timer A on", "0 timer B on", "0 timer C on", "300 fire C", "600 fire C",
                               "900 fire C", "1000 fire A", "1000 terminate"}));
}

TEST(TimerTest, QuitRequestedWhileAnotherHandlerWaitsInANotice) {
  HeadlessLoop loop;
  std::vector<std::string> ran;
  TTimer* waiter = loop.AddTimer("Waiter", 1000, [&](TObject*) {
    ShowMessage("hej");
    ran.push_back("Waiter to its end");
  });
  TTimer* quitter = loop.AddTimer("Quitter", 2500, [&](TObject*) { loop.app.Terminate(); });
  TTimer* ticker = loop.AddTimer("Ticker", 400, [](TObject*) {});
  loop.Then([&] {
    waiter->SetEnabled(true);
    quitter->SetEnabled(true);
    ticker->SetEnabled(true);
  });
  loop.Wait(10000);
  loop.Run();

  // The box closes as if dismissed, its handler runs to its end, and then nothing fires.
  EXPECT_EQ(ran, (Lines{"Waiter to its end"}));
  Lines events;
  for (const std::string& l : loop.trace)
    if (l.find("taskbar") == std::string::npos) events.push_back(l);
  ASSERT_GE(events.size(), 4u);
  Lines tail(events.end() - 4, events.end());
  EXPECT_EQ(tail, (Lines{"2400 fire Ticker", "2500 fire Quitter", "2500 terminate", "2500 notice close"}));
}

TEST(TimerTest, SitStillNoticeLeftOpenHalfAMinuteIsShownOnce) {
  // The 8 s timer stays enabled while its handler waits in the notice: it comes due at 16, 24 and
  // 32 s, and each of those events is dropped.
  std::string trace = program_probes::RunProgram("click Form1.Button1\nwait 38000\nclick notice\nwait 100\n");
  EXPECT_EQ(program_probes::Count(trace, "notice open \"NU KOMMER"), 1u) << trace;
  EXPECT_EQ(program_probes::Count(trace, "fire Form2.Timer1"), 1u) << trace;
  EXPECT_NE(trace.find("38000 notice close\n38000 show Form3\n"), std::string::npos) << trace;
}
