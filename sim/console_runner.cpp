/*
 * Turns the token machine's console requests into text on host streams. ConsoleOutputText formats
 * one finished output value. RunWithConsole runs the machine in budgeted bursts: it answers each
 * output request by printing, and each input request by reading the input stream and feeding the
 * reply bytes back. Both output data and reply bytes travel most significant byte first.
 */
#include "console_runner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "module_float.h"
#include "tokens.h"

namespace volsim {

std::string ConsoleOutputText(std::uint8_t code, std::uint32_t value) {
  char text[64] = "";
  switch (code) {
    case tok::CON_OCHR:
      return std::string(1, static_cast<char>(value & 0xFF));
    case tok::CON_O8:
    case tok::CON_O16:
    case tok::CON_O32:
    case tok::CON_O64:  // the low 32 bits
      // The value is taken as signed 32-bit, so 0xFFFFFFFF prints as -1, while a one-byte request
      // carrying 0xFF prints 255 because its high bytes are zero.
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(value)));
      break;
    case tok::CON_O8X:
    case tok::CON_O16X:
    case tok::CON_O32X:
    case tok::CON_O64X:
      std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
      break;
    case tok::CON_OFLT:
      std::snprintf(text, sizeof text, "%10.7G", volmar::ModuleFloatToDouble(value));
      break;
    default:
      break;
  }
  // An unknown code leaves the buffer empty, so nothing is printed.
  return text;
}

namespace {

// One line of input without its line end; false at the end of input.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) return false;
  // Dropping a trailing CR makes input with CR LF line ends parse the same as input with LF alone.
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
    // Only the tokens actually run are charged, since Run can stop early at a console request.
    budget -= machine.TokensExecuted() - before;
    if (state == MachineState::ConsoleOutput) {
      const ConsoleRequest request = machine.Console();
      std::uint32_t value = 0;
      // Bytes come most significant first, so 0x12 then 0x34 give 0x1234; past four bytes the high
      // ones shift out of the 32-bit value.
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
          value = volmar::SaturatedModuleFloat(std::strtod(line.c_str(), nullptr));
        } else {
          const bool hex = request.code == tok::CON_I8X || request.code == tok::CON_I16X ||
                           request.code == tok::CON_I32X || request.code == tok::CON_I64X;
          // An empty line, including the one left at end of input, gives 0, as does text with no
          // leading digits.
          value = static_cast<std::uint64_t>(std::strtoll(line.c_str(), nullptr, hex ? 16 : 10));
        }
      }
      // The reply goes most significant byte first: replyLength 2 and value 0x1234 supply 0x12
      // then 0x34, and any bytes past the eighth are zero.
      for (int i = request.replyLength - 1; i >= 0; --i)
        machine.SupplyConsoleByte(static_cast<std::uint8_t>(i < 8 ? value >> (8 * i) : 0));
      continue;
    }
    if (state != MachineState::Running || budget <= 0) return state;
  }
}

}  // namespace volsim
