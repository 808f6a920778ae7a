// The process on WebAssembly: its environment (the host's, put in place
// before main) and its end, whose status node's process or the page gets.
#include <unistd.h>

#include <cstdlib>

#include "platform_calls.h"

namespace rtsup::detail {

const char* const kNullDevice = "/dev/null";

namespace os {

const char* getenv(const char* name) {
  return std::getenv(name);
}

__attribute__((noreturn)) void exit(int status) {
  ::_exit(status);
}

}  // namespace os
}  // namespace rtsup::detail
