// Number formats of the game's displays (scores, combo counts, timers, room names), matching the
// .NET-style format strings the game's texts were designed with:
//   FormatD(12, 4)          "D4"   -> "0012";  FormatD(-12, 4) -> "-0012" (sign first, then digits)
//   FormatPadded(2.5, 2)    "00"   -> "03";    halves round AWAY from zero, then pad to digits
//   FormatFixed(0.25, 1)    "F1"   -> "0.3";   halves round away from zero
// Doubles are first taken to 15 significant digits, as that runtime does, so a value printed as
// 0.15 rounds as the half it reads as (FormatFixed(0.15, 1) == "0.2"), not as the binary value
// just below it. A result that rounds to zero has no minus sign ("-0.04" -> "0.0").
// NaN and infinities print as "NaN", "Infinity" and "-Infinity".
#pragma once

#include <string>

namespace swerve {

// value with at least `digits` digits after its sign (digits <= 0: no padding).
std::string FormatD(long long value, int digits);

// value rounded to an integer, halves away from zero, with at least `digits` digits.
std::string FormatPadded(double value, int digits);

// value with exactly `decimals` decimals (0..15), halves away from zero.
std::string FormatFixed(double value, int decimals);

}  // namespace swerve
