// The Win32 backend's waiting: the message pump runs on a fiber of its own, and WaitEvent switches
// to it until an event is queued or the deadline has come.
//
// Why a fiber: Windows may end the process as soon as the window procedure that got WM_ENDSESSION
// returns, yet the application must still run to its end first (the handler under way finishes,
// the windows go, the exit code is 0), and all of that lies below WaitEvent on the application's
// stack. With the pump on its own stack, the window procedure hands the EndSession event to the
// application by switching to it, and never returns. The same switch keeps the application's
// timers running while the system holds the pump in a loop of its own (a window being dragged, a
// window menu open).
#include "gui/platform/win32/win32backend.h"

#include <mmsystem.h>

#include <algorithm>

#include "gui/base/exceptions.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace gui::win32 {
namespace {

constexpr UINT_PTR kSystemLoopTimer = 1;
constexpr UINT kSystemLoopTickMs = 10;

// Set by the console control handler, which the system calls on a thread of its own.
HANDLE g_consoleEnd = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      SetEvent(g_consoleEnd);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process is ended when this returns: the main thread finishes the program and exits
      // meanwhile, which ends this thread too.
      SetEvent(g_consoleEnd);
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// GCC 12 takes GetCurrentFiber's read of the thread's own block for an access out of bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
__attribute__((noinline)) void* CurrentFiber() { return GetCurrentFiber(); }
#pragma GCC diagnostic pop

}  // namespace

void Win32Backend::StartPump() {
  if (IsThreadAFiber()) {
    appFiber_ = CurrentFiber();
  } else {
    appFiber_ = ConvertThreadToFiber(nullptr);
    convertedThread_ = appFiber_ != nullptr;
  }
  pumpFiber_ = appFiber_ ? CreateFiber(0, PumpEntry, this) : nullptr;
  if (!pumpFiber_) throw EStartupError("Cannot set up the message loop");

  // Timers at the precision of the Linux build, not the system's 15.6 ms tick: a high-resolution
  // waitable timer where Windows has one (10, version 1803 on), otherwise an ordinary one with
  // the tick raised to 1 ms while a deadline is pending.
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  highResolutionTimer_ = timer_ != nullptr;
  if (!timer_) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);

  g_consoleEnd = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_consoleEnd) SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void Win32Backend::StopPump() {
  if (g_consoleEnd) {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    CloseHandle(g_consoleEnd);
    g_consoleEnd = nullptr;
  }
  if (periodRaised_) timeEndPeriod(1);
  periodRaised_ = false;
  if (timer_) CloseHandle(timer_);
  timer_ = nullptr;
  // A pump parked inside a window procedure (the session's end) still has the system's frames on
  // its stack; the process is about to end, and the stack stays with it.
  if (pumpFiber_ && !pumpInWindowProc_) DeleteFiber(pumpFiber_);
  pumpFiber_ = nullptr;
  if (convertedThread_) ConvertFiberToThread();
  convertedThread_ = false;
}

bool Win32Backend::OnPumpFiber() const { return pumpFiber_ && CurrentFiber() == pumpFiber_; }

void CALLBACK Win32Backend::PumpEntry(void* backend) { static_cast<Win32Backend*>(backend)->PumpLoop(); }

void Win32Backend::ResumeApplication() { SwitchToFiber(appFiber_); }

bool Win32Backend::WaitEvent(Event& event, int64_t deadline) {
  if (endSessionDelivered_) {
    // Asked again after the session ended: the pump may be parked for good, so never switch.
    event = Event{};
    event.type = EventType::EndSession;
    return true;
  }
  if (queue_.empty()) {
    deadline_ = deadline;
    SwitchToFiber(pumpFiber_);
    deadline_ = -1;
  }
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  if (event.type == EventType::EndSession) endSessionDelivered_ = true;
  return true;
}

void Win32Backend::PumpLoop() {
  for (;;) {
    MSG msg;
    // One event at a time: what the next message would bring waits until the application asks.
    while (queue_.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        Event e;
        e.type = EventType::EndSession;
        Push(e);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!queue_.empty() || (deadline_ >= 0 && Now() >= deadline_)) {
      ResumeApplication();
      continue;
    }
    SleepUntilInput();
  }
}

void Win32Backend::SleepUntilInput() {
  HANDLE handles[2];
  DWORD count = 0;
  if (g_consoleEnd) handles[count++] = g_consoleEnd;
  DWORD timeout = INFINITE;
  if (deadline_ >= 0) {
    if (!highResolutionTimer_ && !periodRaised_) periodRaised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    // Wake when Now() reaches the deadline: the first counter tick of that millisecond.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    int64_t target = start_ + deadline_ / 1000 * frequency_ + (deadline_ % 1000 * frequency_ + 999) / 1000;
    int64_t ticks = std::max<int64_t>(target - counter.QuadPart, 0);
    int64_t units = ticks / frequency_ * 10000000 + (ticks % frequency_ * 10000000 + frequency_ - 1) / frequency_;
    if (timer_) {
      LARGE_INTEGER due;
      due.QuadPart = -std::max<int64_t>(units, 1);  // negative: relative, in 100 ns units
      if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) handles[count++] = timer_;
      else timeout = DWORD(std::min<int64_t>((units + 9999) / 10000, INFINITE - 1));
    } else {
      timeout = DWORD(std::min<int64_t>((units + 9999) / 10000, INFINITE - 1));
    }
  } else if (periodRaised_) {
    // Idle with nothing pending: the whole system goes back to its own tick.
    timeEndPeriod(1);
    periodRaised_ = false;
  }
  DWORD result = MsgWaitForMultipleObjectsEx(count, handles, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (g_consoleEnd && result == WAIT_OBJECT_0) {
    Event e;
    e.type = EventType::EndSession;
    Push(e);
  }
}

void Win32Backend::EnterSystemLoop(HWND) {
  if (systemLoops_++ == 0) SetTimer(appWindow_, kSystemLoopTimer, kSystemLoopTickMs, nullptr);
}

void Win32Backend::LeaveSystemLoop(HWND) {
  if (systemLoops_ > 0 && --systemLoops_ == 0) KillTimer(appWindow_, kSystemLoopTimer);
}

void Win32Backend::SystemLoopTick() {
  // Inside the system's loop the pump cannot get back to its own; the application gets its turn
  // from here, and this returns when it waits again.
  if (!OnPumpFiber()) return;
  if (queue_.empty() && !(deadline_ >= 0 && Now() >= deadline_)) return;
  pumpInWindowProc_ = true;
  ResumeApplication();
  pumpInWindowProc_ = false;
}

void Win32Backend::EndSessionInsideWindowProc() {
  Event e;
  e.type = EventType::EndSession;
  Push(e);
  // Sent by a call of our own on the application's stack: it sees the event when it waits next.
  if (!OnPumpFiber()) return;
  // The application takes the event, runs to its end and exits the process without asking for
  // another event, so this switch does not come back while the session ends.
  pumpInWindowProc_ = true;
  ResumeApplication();
  pumpInWindowProc_ = false;
}

}  // namespace gui::win32
