// The process on POSIX, and on the hosts whose C library is a POSIX one
// (emscripten/): its environment, its end, and the names of its devices.
#include <unistd.h>

#include <cstdlib>

#include "platform_calls.h"

namespace rtsup::detail {

const char* const kNullDevice = "/dev/null";
const char* const kSerialPort = "/dev/ttyS0";

namespace os {

void program_arguments(int&, char**&) {
  // The arguments as the shell split them.
}

const char* getenv(const char* name) {
  return std::getenv(name);
}

__attribute__((noreturn)) void exit(int status) {
  ::_exit(status);
}

}  // namespace os
}  // namespace rtsup::detail
