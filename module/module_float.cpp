#include "module_float.h"

#include <cmath>

namespace volmar {

namespace {

constexpr std::uint32_t kHiddenBit = 0x800000u;  // bit 23 of the mantissa: the sign
constexpr double kMantissaScale = 16777216.0;    // 2^24
constexpr int kExponentBias = 128;
constexpr int kMinExponent = -127;
constexpr int kMaxExponent = 127;

}  // namespace

double ModuleFloatToDouble(std::uint32_t packed) {
  const int e = static_cast<int>(packed & 0xFF);
  if (e == 0) return 0.0;
  const std::uint32_t m = packed >> 8;
  const double magnitude = std::ldexp(static_cast<double>(kHiddenBit + (m & (kHiddenBit - 1))), e - 152);
  return (m & kHiddenBit) ? -magnitude : magnitude;
}

bool DoubleToModuleFloat(double x, std::uint32_t& packed) {
  packed = 0;
  if (!std::isfinite(x)) return false;
  if (x == 0.0) return true;
  int e = 0;
  const double f = std::frexp(x, &e);
  if (e < kMinExponent || e > kMaxExponent) return false;
  // f > 0: the hidden bit is implied, so it is taken away; f < 0: it
  // stays, as the sign.
  const std::uint32_t mantissa = f > 0 ? static_cast<std::uint32_t>(f * kMantissaScale) - kHiddenBit
                                       : static_cast<std::uint32_t>(-f * kMantissaScale);
  packed = (mantissa << 8) | static_cast<std::uint32_t>(e + kExponentBias);
  return true;
}

std::uint32_t SaturatedModuleFloat(double x) {
  std::uint32_t packed = 0;
  if (DoubleToModuleFloat(x, packed) || std::isnan(x)) return packed;
  int e = 0;
  if (std::isfinite(x)) std::frexp(x, &e);
  if (std::isfinite(x) && e < kMinExponent) return 0;
  // Too large: all mantissa bits and the largest exponent.
  const std::uint32_t mantissa = x > 0 ? kHiddenBit - 1 : 2 * kHiddenBit - 1;
  return (mantissa << 8) | static_cast<std::uint32_t>(kMaxExponent + kExponentBias);
}

}  // namespace volmar
