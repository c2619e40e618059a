#include "register_map.h"

namespace volmar {

int RegisterMap(int format, int location) {
  location &= 0xFF;
  switch (format) {
    case 0: return (location + 16 * (location / 16) + 16) & 0xFF;
    case 1: {
      int b = (location + 32) & 0xFF;
      if (b >= 128) b = (b + 32) & 0xFF;
      return b;
    }
    case 2: return location < 64 ? location + 64 : (location + 128) & 0xFF;
    case 3:
    case 4: return location;
    default: return 0;
  }
}

StatusAddresses StatusAddressesOf(int format) {
  switch (format) {
    case 0: return {0x1A, 0x1C, 0x1D, 0x1E, 0x1F, 0x00};
    case 1:
    case 2: return {0x3A, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
    case 3: return {0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x00};
    case 4: return {0xFA, 0xFC, 0xFD, 0xFE, 0xFF, 0xFB};
    default: return {0, 0, 0, 0, 0, 0};
  }
}

}  // namespace volmar
