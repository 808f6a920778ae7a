// The x87's control and status words, in its own layout: the hardware build
// loads and reads them on the unit, the software type keeps the same words
// in its environment.
#pragma once

#include <cstdint>

namespace rtsup::x87 {

// Exception flags of the status word; the same bits of the control word mask
// them.
inline constexpr std::uint16_t kFlagInvalid = 0x0001;
inline constexpr std::uint16_t kFlagDenormal = 0x0002;
inline constexpr std::uint16_t kFlagZeroDivide = 0x0004;
inline constexpr std::uint16_t kFlagOverflow = 0x0008;
inline constexpr std::uint16_t kFlagUnderflow = 0x0010;
inline constexpr std::uint16_t kFlagInexact = 0x0020;
inline constexpr std::uint16_t kExceptionFlags = 0x003F;
// With invalid set: a stack fault, an overflow of the register stack when C1
// is set, else an underflow. Only the hardware raises them.
inline constexpr std::uint16_t kFlagStackFault = 0x0040;
inline constexpr std::uint16_t kFlagC1 = 0x0200;

// Control word of the whole run: 64-bit significand, round to nearest,
// affine infinity; invalid operation, division by zero and overflow
// unmasked, denormal operand, underflow and inexact masked.
inline constexpr std::uint16_t kControlWord = 0x1332;
// Inside the elementary functions overflow is masked too.
inline constexpr std::uint16_t kFunctionControlWord = kControlWord | kFlagOverflow;
// The exceptions that end a program: their flags never stay set.
inline constexpr std::uint16_t kFatalFlags = kFlagInvalid | kFlagZeroDivide | kFlagOverflow;

}  // namespace rtsup::x87
