#include "console_runner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tokens.h"

namespace volsim {

double ModuleFloatToDouble(std::uint32_t v) {
  const int e = static_cast<int>(v & 0xFF);
  if (e == 0) return 0.0;
  const std::uint32_t m = v >> 8;
  const double magnitude = std::ldexp(static_cast<double>(0x800000u + (m & 0x7FFFFFu)), e - 152);
  return (m & 0x800000u) ? -magnitude : magnitude;
}

std::uint32_t DoubleToModuleFloat(double x) {
  if (x == 0.0 || !std::isfinite(x)) return 0;
  int e = 0;
  const double f = std::frexp(x, &e);
  if (e < -128 || e > 127) return 0;
  const std::uint32_t mantissa = f > 0 ? static_cast<std::uint32_t>(f * 16777216.0) - 0x800000u
                                       : static_cast<std::uint32_t>(-f * 16777216.0);
  return ((mantissa & 0xFFFFFFu) << 8) | static_cast<std::uint32_t>(e + 128);
}

std::string ConsoleOutputText(std::uint8_t code, std::uint32_t value) {
  char text[64] = "";
  switch (code) {
    case tok::CON_OCHR:
      return std::string(1, static_cast<char>(value & 0xFF));
    case tok::CON_O8:
    case tok::CON_O16:
    case tok::CON_O32:
    case 0x50:  // CON_O64: the low 32 bits
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(value)));
      break;
    case tok::CON_O8X:
    case tok::CON_O16X:
    case tok::CON_O32X:
    case 0x30:  // CON_O64X
      std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
      break;
    case tok::CON_OFLT:
      std::snprintf(text, sizeof text, "%10.7G", ModuleFloatToDouble(value));
      break;
    default:
      break;
  }
  return text;
}

namespace {

// One line of input without its line end; false at the end of input.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

MachineState RunWithConsole(TokenMachine& machine, std::istream& in, std::ostream& out, long maxTokens,
                            bool echoInput) {
  machine.StartRunning();
  long budget = maxTokens;
  for (;;) {
    const long before = machine.TokensExecuted();
    MachineState state = machine.Run(budget);
    budget -= machine.TokensExecuted() - before;
    if (state == MachineState::ConsoleOutput) {
      const ConsoleRequest request = machine.Console();
      std::uint32_t value = 0;
      for (int i = 0; i < request.dataLength; ++i) value = (value << 8) | machine.FetchConsoleByte();
      if (request.dataLength == 0) machine.FinishConsoleRequest();
      out << ConsoleOutputText(request.code, value);
      out.flush();
      continue;
    }
    if (state == MachineState::ConsoleInput) {
      const ConsoleRequest request = machine.Console();
      std::uint64_t value = 0;
      if (request.code == tok::CON_ICHR || request.code == tok::CON_IKEY) {
        const int ch = in.get();
        value = ch == EOF ? 0 : static_cast<unsigned char>(ch);
        if (echoInput && ch != EOF) out << static_cast<char>(ch);
      } else {
        std::string line;
        if (ReadLine(in, line) && echoInput) out << line << "\r\n";
        if (request.code == tok::CON_IFLT) {
          value = DoubleToModuleFloat(std::strtod(line.c_str(), nullptr));
        } else {
          const bool hex = request.code == tok::CON_I8X || request.code == tok::CON_I16X ||
                           request.code == tok::CON_I32X || request.code == 0x80;
          value = static_cast<std::uint64_t>(std::strtoll(line.c_str(), nullptr, hex ? 16 : 10));
        }
      }
      for (int i = request.replyLength - 1; i >= 0; --i)
        machine.SupplyConsoleByte(static_cast<std::uint8_t>(i < 8 ? value >> (8 * i) : 0));
      continue;
    }
    if (state != MachineState::Running || budget <= 0) return state;
  }
}

}  // namespace volsim
