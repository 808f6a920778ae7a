// The bits of one trivially copyable value as another type of the same size.
// Some C++20 libraries (emscripten's of 3.1) lack std::bit_cast although
// their compiler has the builtin behind it, so the layer uses this one.
#pragma once

#include <type_traits>

namespace rtsup {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>,
                "bit_cast needs trivially copyable types");
  return __builtin_bit_cast(To, from);
}

}  // namespace rtsup
