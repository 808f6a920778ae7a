// The terminal on WebAssembly: the locale's character set, and typed-ahead
// input.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform_calls.h"

namespace rtsup::detail::os {

// There is no locale data here: the character set is the one that the
// locale's name gives after its dot ("ru_RU.UTF-8", "C.utf8"), from the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty; none for a
// name without one ("C").
const char* locale_codeset() {
  static char codeset[64];
  codeset[0] = '\0';
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (!name || !*name) continue;
    if (const char* dot = std::strchr(name, '.')) {
      const std::size_t n = std::min(std::strcspn(dot + 1, "@"), sizeof codeset - 1);
      std::memcpy(codeset, dot + 1, n);
      codeset[n] = '\0';
    }
    break;
  }
  return codeset;
}

// Node offers no way to drop what a terminal holds typed ahead, and the
// page's typed lines end with the run.
int discard_input(int) {
  return 0;
}

}  // namespace rtsup::detail::os
