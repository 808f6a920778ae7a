// Windows: the console's control events that end the program, and the
// processor's arithmetic traps.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "arith.h"
#include "diagnostics.h"
#include "platform.h"
#include "signals.h"
#include "units.h"

namespace rtsup::detail {
namespace {

// Windows ends a program on Ctrl-C with this status; so do these programs.
constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

HANDLE main_thread;
std::atomic<int> ending_event_taken;

[[noreturn]] void end_now() {
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  for (;;) Sleep(INFINITE);
}

// Runs on a thread the system starts for the event. The main thread is
// stopped first, where it is, as a signal would stop it; then the buffered
// records go out as a POSIX signal handler writes them.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // A second event while the first one's writing waits ends the program at once.
  if (ending_event_taken.exchange(1)) end_now();
  SuspendThread(main_thread);
  // The suspension takes effect only once the thread's context can be read.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(main_thread, &context);
  if (!write_buffers_on_signal(SIGINT)) {
    // A buffer being written: that write finishes the work and ends the program.
    ResumeThread(main_thread);
    for (;;) Sleep(INFINITE);
  }
  end_now();
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
  switch (e->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
      report_fatal(FatalError::integer_divide_by_zero);
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW: {
      const XMM_SAVE_AREA32& fp = e->ContextRecord->FltSave;
      const std::uint16_t status = fp.StatusWord, control = fp.ControlWord;
      // The handler goes on with the flags clear, as a POSIX handler starts.
      asm volatile("fnclex");
      report_fp_exception(exception_kind(status, control));
    }
    default:
      return EXCEPTION_CONTINUE_SEARCH;
  }
}

}  // namespace

void ignore_broken_pipes() {
  // A pipe whose reader has gone fails the write; no signal exists.
}

void start_signals() {
  ending_event_taken = 0;
  main_thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, GetCurrentThreadId());
  AddVectoredExceptionHandler(1, on_exception);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

int win32_set_signal(int, SignalAction, SignalHandler) {
  return 0;
}

int win32_raise_signal(int) {
  end_now();
}

}  // namespace rtsup::detail
