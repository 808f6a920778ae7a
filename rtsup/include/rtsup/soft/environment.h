// The floating-point environment of the software extended type: the x87's
// control and status words, one pair per thread, and the trap that an
// unmasked exception fires.
#pragma once

#include <cstdint>
#include <type_traits>

#include "rtsup/x87_words.h"

namespace rtsup::soft {

struct Environment {
  std::uint16_t control;  // x87 control word; only the masks are read
  std::uint16_t status;   // sticky exception flags
};

// The environment of the calling thread, as each thread has its own x87
// state: the programs run in one thread, the sweep tools in several.
inline thread_local Environment environment{x87::kControlWord, 0};

// Called with the sticky status word when an operation raises an unmasked
// trapping exception. The support layer defines it: it passes the status to
// trap_handler, which by default writes the diagnostic and ends the program;
// a test may point the handler at one of its own, which must not return
// either.
[[noreturn]] void trap(std::uint16_t status);
using TrapHandler = void (*)(std::uint16_t status);
extern TrapHandler trap_handler;

// Not constexpr: reaching it in a constant expression stops the compilation.
inline void trapping_exception_in_constant_expression() {}

// The masks of denormal, underflow and inexact are not read: those three
// always behave masked (an unmasked underflow would also change when it is
// raised).
inline void raise(std::uint16_t flags) {
  Environment& env = environment;
  env.status = static_cast<std::uint16_t>(env.status | flags);
  if (flags & x87::kFatalFlags & ~env.control) trap(env.status);
}

// The flags of an operation reach the environment, and a trap fires, before
// the caller sees the result.
constexpr void deliver(std::uint16_t flags) {
  if (std::is_constant_evaluated()) {
    if (flags & x87::kFatalFlags) trapping_exception_in_constant_expression();
  } else if (flags) {
    raise(flags);
  }
}

}  // namespace rtsup::soft
