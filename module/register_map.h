// Where the module keeps a program's variables and its status registers
// in the register file that GETVALUE and SETVALUE address, by register
// format (0 VM10, 1 VM20, 2 VM30/VM40, 3 VM50/VM60, 4 NX, 5 none).
#pragma once

#include <cstdint>

#include "link_settings.h"

namespace volmar {

// Register-file address of program location 0..255 (all arithmetic
// modulo 256).  None (and Unset) map everything to 0.
int RegisterMap(RegisterFormat format, int location);

// Register-file addresses of the status registers.
struct StatusAddresses {
  std::uint8_t tr;          // task register
  std::uint8_t pcHigh;      // program counter, high byte
  std::uint8_t pcLow;       // program counter, low byte
  std::uint8_t sp;          // stack pointer
  std::uint8_t mp;          // memory pointer
  std::uint8_t taskSwitch;  // task switch register (format 4 only; 0 elsewhere)
};
StatusAddresses StatusAddressesOf(RegisterFormat format);

}  // namespace volmar
