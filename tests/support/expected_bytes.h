// Builders of the bytes a test expects, made apart from the code under test.
#pragma once

#include <string>

#include "rtsup/cp866.h"

namespace rtsup::test {

// The bytes of a text constant.
inline std::string str(Text t) {
  return {t.bytes, t.length};
}

// The diagnostic of a trapped floating-point exception, `kind` its two digits.
inline std::string fp_error(const std::string& kind, const std::string& text) {
  return "\r\nrun-time error M61" + kind + ": MATH\r\n- floating-point error: " + text + "\r\n";
}

}  // namespace rtsup::test
