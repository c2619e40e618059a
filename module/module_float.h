// The module's 32-bit float: the exponent byte E lowest (bits 7..0), the
// 24-bit mantissa M above it (bits 31..8).  E = 0 is 0.0; otherwise the
// value is (2^23 + (M mod 2^23)) * 2^(E - 152), negative when bit 23 of M
// is set.  In memory the exponent byte comes first (least significant).
#pragma once

#include <cstdint>

namespace volmar {

double ModuleFloatToDouble(std::uint32_t packed);

// x in the module's format.  False (and 0) when x is not finite or its
// binary exponent (x = f * 2^e, 0.5 <= |f| < 1) is outside -127..127;
// 0.0 gives 0.
bool DoubleToModuleFloat(double x, std::uint32_t& packed);

// As above, but values too large for the format become the largest
// magnitude of their sign, values too small become 0, and NaN becomes 0.
// Used where a value must be sent whatever it is (arithmetic, entries).
std::uint32_t SaturatedModuleFloat(double x);

}  // namespace volmar
