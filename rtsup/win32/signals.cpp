// Events and traps on Windows. There are no signals: Ctrl-C, Ctrl-Break and
// the end of the console or the session come as console control events, on
// a thread the system starts for each; the processor's arithmetic traps come
// as exceptions, to a vectored handler on the thread that raised them. A
// pipe without a reader fails the write by itself.
#include <atomic>
#include <csignal>

#include "platform_calls.h"
#include "win32.h"

namespace rtsup::detail::os {
namespace {

// What Windows ends a program with on Ctrl-C when the program does nothing
// of its own; these programs end with it after their own work.
constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

TrapHandler trap_handler;
EndingHandler ending_handler;
std::atomic<bool> endings_caught;
HANDLE main_thread;

// The layer's number for an ending event, never 0: the C library's signal
// for it. 0 for the events that end nothing.
int ending_number(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return 0;
  }
}

// The layer's handler expects to run where the program was stopped, as a
// POSIX signal handler does: the main thread is suspended first, and its
// suspension has taken effect once its context can be read. A handler that
// returns has left the work to a block the main thread is writing, which
// ends the program when it is done: a signal would cut that write short if
// it waits for a reader, so the write is cancelled here, and the main
// thread goes on while this one waits to be ended with the process.
BOOL WINAPI on_console_event(DWORD event) {
  const int number = ending_number(event);
  if (number == 0) return FALSE;
  if (!endings_caught.load()) end_by_event(number);
  SuspendThread(main_thread);
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(main_thread, &context);
  ending_handler(number);
  CancelSynchronousIo(main_thread);
  ResumeThread(main_thread);
  for (;;) Sleep(INFINITE);
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
  ArithmeticTrap trap{};
  switch (e->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
      trap.integer_division = true;
      break;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW: {
      // The x87 words as they were when the instruction trapped.
      const XMM_SAVE_AREA32& fp = e->ContextRecord->FltSave;
      trap.has_x87_words = true;
      trap.status_word = fp.StatusWord;
      trap.control_word = fp.ControlWord;
      // The handler goes on with a fresh x87, as a POSIX handler starts: the
      // trapped flags would trap again, and the values the interrupted code
      // left on the register stack would fill it once a test's run has
      // unwound past that code a few times.
      asm volatile("fninit");
      break;
    }
    default:
      return EXCEPTION_CONTINUE_SEARCH;
  }
  trap_handler(trap);
  return EXCEPTION_CONTINUE_SEARCH;  // not reached: the handler ends the program
}

}  // namespace

int ignore_broken_pipes() {
  // A pipe whose reader has gone fails the write by itself: no event would
  // have ended the program, so none is there to end it by.
  return 0;
}

void ignore_file_size_limit() {
  // No limit ends a Windows program: a write that would grow a file past
  // what it can hold fails by itself.
}

void catch_traps(TrapHandler trap) {
  trap_handler = trap;
  static bool added;
  if (!added) added = AddVectoredExceptionHandler(1, on_exception) != nullptr;
}

void catch_endings(EndingHandler ending) {
  ending_handler = ending;
  if (!main_thread)
    main_thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_TERMINATE, FALSE,
                             GetCurrentThreadId());
  endings_caught = true;
  static bool added;
  if (!added) added = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void restore_endings() {
  // The next event ends the program at once, as a second Ctrl-C does.
  endings_caught = false;
}

void end_by_event(int) {
  // TerminateProcess, not ExitProcess: the main thread may be stopped
  // anywhere, holding a lock that the libraries' detach routines need.
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  for (;;) Sleep(INFINITE);
}

}  // namespace rtsup::detail::os
