/*
 * Translates a program's variable locations and status registers into register-file addresses for
 * each register format.
 */
#include "register_map.h"

namespace volmar {

int RegisterMap(RegisterFormat format, int location) {
  // Only the location's low byte is used.
  location &= 0xFF;
  switch (format) {
    // Skips every other block of 16: location 0x15 gives 0x15 + 16 + 16 = 0x35.
    case RegisterFormat::VM10: return (location + 16 * (location / 16) + 16) & 0xFF;
    case RegisterFormat::VM20: {
      int b = (location + 32) & 0xFF;
      // Skips 32 more once past 127: location 0x70 gives 0x90, then 0xB0.
      if (b >= 128) b = (b + 32) & 0xFF;
      return b;
    }
    // Example: 0x20 gives 0x60, and 0x50 gives 0xD0.
    case RegisterFormat::VM30: return location < 64 ? location + 64 : (location + 128) & 0xFF;
    case RegisterFormat::VM50:
    case RegisterFormat::NX: return location;
    // None, Unset and any other value map to 0.
    default: return 0;
  }
}

StatusAddresses StatusAddressesOf(RegisterFormat format) {
  switch (format) {
    case RegisterFormat::VM10: return {0x1A, 0x1C, 0x1D, 0x1E, 0x1F, 0x00};
    case RegisterFormat::VM20:
    // VM20 uses the same status addresses as VM30.
    case RegisterFormat::VM30: return {0x3A, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
    case RegisterFormat::VM50: return {0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x00};
    case RegisterFormat::NX: return {0xFA, 0xFC, 0xFD, 0xFE, 0xFF, 0xFB};
    default: return {0, 0, 0, 0, 0, 0};
  }
}

}  // namespace volmar
