#include "platform/math/NumberFormat.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace swerve {
namespace {

constexpr int kSignificantDigits = 15;

// The magnitude of |value| * 10^decimals rounded half away from zero, as decimal digits without
// leading zeros ("0" for zero). Works on the 15-significant-digit decimal form of the value.
std::string RoundedScaledDigits(double magnitude, int decimals) {
    if (magnitude == 0.0) return "0";
    char buffer[64];
    // d.dddddddddddddde+XX: 15 significant digits and the decimal exponent.
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, magnitude);
    std::string mantissa;
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') mantissa.push_back(*p);  // skips the point, whatever the locale
    }
    const int exponent = std::atoi(p + 1);
    // The value is 0.mantissa * 10^(exponent + 1); keep this many leading digits of mantissa.
    const int keep = exponent + 1 + decimals;
    if (keep < 0) return "0";
    std::string digits;
    bool roundUp = false;
    if (keep >= static_cast<int>(mantissa.size())) {
        digits = mantissa;
        digits.append(static_cast<size_t>(keep) - mantissa.size(), '0');
    } else {
        digits = mantissa.substr(0, static_cast<size_t>(keep));
        roundUp = mantissa[static_cast<size_t>(keep)] >= '5';
    }
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[static_cast<size_t>(i)];
        }
    }
    const size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) return "0";
    return digits.substr(firstNonZero);
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

std::string FormatD(long long value, int digits) {
    // Through unsigned so the most negative value has a magnitude too.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    std::string text = std::to_string(magnitude);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    if (value < 0) text.insert(text.begin(), '-');
    return text;
}

std::string FormatPadded(double value, int digits) {
    if (!std::isfinite(value)) return NonFinite(value);
    std::string text = RoundedScaledDigits(std::fabs(value), 0);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    if (value < 0 && text.find_first_not_of('0') != std::string::npos) text.insert(text.begin(), '-');
    return text;
}

std::string FormatFixed(double value, int decimals) {
    assert(decimals >= 0 && decimals <= kSignificantDigits);
    if (!std::isfinite(value)) return NonFinite(value);
    std::string text = RoundedScaledDigits(std::fabs(value), decimals);
    const bool isZero = text == "0";
    // At least one digit before the point.
    if (static_cast<int>(text.size()) <= decimals) text.insert(0, static_cast<size_t>(decimals + 1) - text.size(), '0');
    if (decimals > 0) text.insert(text.size() - static_cast<size_t>(decimals), 1, '.');
    if (value < 0 && !isZero) text.insert(text.begin(), '-');
    return text;
}

}  // namespace swerve
