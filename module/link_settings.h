// The two settings of a link that the PC and the module must agree on:
// the module's register format (where GETVALUE and SETVALUE find the
// status registers and a program's variables) and the line speed.  Each
// has one "Unset" for "nothing chose one yet" and one default, taken while
// the choice is automatic and no token file has said otherwise.
#pragma once

namespace volmar {

// By the numbers of the token file's #REGIMAGE and the text's table.
enum class RegisterFormat : int {
  VM10 = 0,
  VM20 = 1,
  VM30 = 2,  // VM30 and VM40
  VM50 = 3,  // VM50 and VM60
  NX = 4,
  None = 5,  // no status registers (every address 0)
  Unset = 99,
};
inline constexpr RegisterFormat kDefaultRegisterFormat = RegisterFormat::VM30;
// The format the kit's library (volmar.lib) declares with SCHEMA
// REGIMAGE: the virtual module's own when nothing else chooses.
inline constexpr RegisterFormat kLibraryRegisterFormat = RegisterFormat::VM50;

// By SpeedIndex, the numbers of the token file's #DLSPEED.
enum class LineSpeed : int {
  Baud9600 = 0,
  Baud19200 = 1,    // the VM modules' 19200 baud
  Baud19200NX = 2,  // the NX modules' 19200 baud
  Unset = 99,
};
inline constexpr LineSpeed kDefaultLineSpeed = LineSpeed::Baud19200;

// The format of a number 0..5, else Unset.
constexpr RegisterFormat RegisterFormatOf(int n) {
  return n >= 0 && n <= 5 ? static_cast<RegisterFormat>(n) : RegisterFormat::Unset;
}
// The speed of a SpeedIndex 0..2, else Unset.
constexpr LineSpeed LineSpeedOf(int n) { return n >= 0 && n <= 2 ? static_cast<LineSpeed>(n) : LineSpeed::Unset; }
constexpr int NumberOf(RegisterFormat f) { return static_cast<int>(f); }
constexpr int NumberOf(LineSpeed s) { return static_cast<int>(s); }
// The format itself, or the default when it is Unset.
constexpr RegisterFormat OrDefault(RegisterFormat f) { return f == RegisterFormat::Unset ? kDefaultRegisterFormat : f; }
constexpr LineSpeed OrDefault(LineSpeed s) { return s == LineSpeed::Unset ? kDefaultLineSpeed : s; }
// Bits per second: 9600 for Baud9600, 19200 otherwise (Unset: the default's).
constexpr int BaudOf(LineSpeed s) { return OrDefault(s) == LineSpeed::Baud9600 ? 9600 : 19200; }

}  // namespace volmar
