// The console requests of the module's program: output of numbers,
// characters and floats into the console window, and input through the
// entry dialogs, the character entry and the pending key, behind the
// console input gate.  Runs on the link thread.
#include <cstdio>

#include "console_channel.h"
#include "module_float.h"
#include "protocol.h"

namespace volmar::debugger {

using namespace volmar::protocol;

namespace {

// Turns the module program's console requests into console window text and into replies.
// HandleRequest checks a byte against the output table, CON_ACK, the key and character requests
// and the input table, in that order. Output gathers its data bytes through Exchange and shows
// them. Input takes a value from the prompts, echoes it, then sends it back most significant
// first. Input requests other than the key request are served only while the gate is open; when it
// is closed a line is logged and no reply is sent.
enum class Form { Char, Decimal, Hex, Float };

struct OutputRequest {
  std::uint8_t code;
  int bytes;
  Form form;
};

// Each output code's count of data bytes and how to show them; the float request takes four bytes
// as a module float.
constexpr OutputRequest kOutputs[] = {
    {CON_OCHR, 1, Form::Char}, {CON_O8, 1, Form::Decimal},  {CON_O8X, 1, Form::Hex},
    {CON_O16, 2, Form::Decimal}, {CON_O16X, 2, Form::Hex},  {CON_O32, 4, Form::Decimal},
    {CON_O32X, 4, Form::Hex},  {CON_O64, 8, Form::Decimal}, {CON_O64X, 8, Form::Hex},
    {CON_OFLT, 4, Form::Float},
};

struct InputRequest {
  std::uint8_t code;
  NumberEntry entry;
  int bytes;             // sent, most significant first (8: four sign bytes, then the value)
  std::uint32_t mask;    // applied to the echo
  const char* ignored;   // logged when the gate is closed
};

// The 64-bit entries also mask with 0xFFFFFFFF because only 32 bits of the value are kept for the
// echo.
constexpr InputRequest kInputs[] = {
    {CON_I8, NumberEntry::Decimal, 1, 0xFF, "Console Byte Input Request Ignored"},
    {CON_I16, NumberEntry::Decimal, 2, 0xFFFF, "Console Word Input Request Ignored"},
    {CON_I32, NumberEntry::Decimal, 4, 0xFFFFFFFF, "Console Long Input Request Ignored"},
    {CON_I64, NumberEntry::Decimal, 8, 0xFFFFFFFF, "Console BIGI Input Request Ignored"},
    {CON_I8X, NumberEntry::Hex, 1, 0xFF, "Console Hex Byte Input Request Ignored"},
    {CON_I16X, NumberEntry::Hex, 2, 0xFFFF, "Console Hex Word Input Request Ignored"},
    {CON_I32X, NumberEntry::Hex, 4, 0xFFFFFFFF, "Console Hex Long Input Request Ignored"},
    {CON_I64X, NumberEntry::Hex, 8, 0xFFFFFFFF, "Console Hex BIGI Input Request Ignored"},
    {CON_IFLT, NumberEntry::Float, 4, 0xFFFFFFFF, "Console FLOT Input Request Ignored"},
};

}  // namespace

// A code that is in no table keeps Form::Char.
std::string ConsoleOutputText(std::uint8_t code, std::uint32_t v, int dataBytes) {
  Form form = Form::Char;
  for (const OutputRequest& o : kOutputs)
    if (o.code == code) form = o.form;
  char text[64];
  switch (form) {
    case Form::Char:
      return std::string(1, static_cast<char>(v & 0xFF));
    case Form::Decimal:
      // Four and eight byte values print as signed 32-bit, so 0xFFFFFFFF prints -1, while a
      // one-byte 0xFF prints 255.
      std::snprintf(text, sizeof text, "%ld", dataBytes >= 4 ? static_cast<long>(static_cast<std::int32_t>(v))
                                                             : static_cast<long>(v));
      break;
    case Form::Hex:
      std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(v));
      break;
    case Form::Float:
      std::snprintf(text, sizeof text, "%10.7G", ModuleFloatToDouble(v));
      break;
  }
  return text;
}

std::string ConsoleEchoText(std::uint8_t code, const std::vector<std::uint8_t>& bytes) {
  std::uint32_t v = 0;
  // For example, the bytes 00 00 00 01 00 00 00 02 give v = 2, because the first four are shifted
  // out.
  for (std::uint8_t b : bytes) v = (v << 8) | b;  // of eight bytes the last four remain
  // A zero character gives empty text, as KeyInput and CharInput show nothing for 0.
  if (code == CON_ICHR || code == CON_IKEY) return v == 0 ? std::string() : std::string(1, static_cast<char>(v & 0xFF));
  for (const InputRequest& in : kInputs) {
    if (in.code != code) continue;
    char echo[64];
    if (in.entry == NumberEntry::Float)
      std::snprintf(echo, sizeof echo, "%lf", ModuleFloatToDouble(v));
    else if (in.entry == NumberEntry::Hex)
      std::snprintf(echo, sizeof echo, "%lX", static_cast<unsigned long>(v & in.mask));
    else
      std::snprintf(echo, sizeof echo, "%ld",
                    in.mask == 0xFFFFFFFF ? static_cast<long>(static_cast<std::int32_t>(v)) : static_cast<long>(v & in.mask));
    return echo;
  }
  return std::string();
}

bool ConsoleChannel::HandleRequest(std::uint8_t code) {
  for (const OutputRequest& o : kOutputs)
    if (o.code == code) {
      Output(code, o.bytes);
      return true;
    }
  // CON_ACK carries no data; only CMD_CONTINUE is sent back with its echo.
  if (code == CON_ACK) {
    link_.SendWithEcho(CMD_CONTINUE);
    return true;
  }
  if (code == CON_IKEY) {
    KeyInput();
    return true;
  }
  if (code == CON_ICHR) {
    // With the gate closed the request is only logged, and the module gets no reply byte.
    if (!gateOpen_.load())
      link_.Log("Console Char Byte Input Request Ignored");
    else
      CharInput();
    return true;
  }
  for (const InputRequest& in : kInputs)
    if (in.code == code) {
      if (!gateOpen_.load())
        link_.Log(in.ignored);
      else
        NumberInput(code);
      return true;
    }
  // False lets the caller treat the byte as something other than a console request.
  return false;
}

// Each data byte comes with CMD_CONTINUE, most significant first, gathered
// into 32 bits (of eight bytes the last four remain).  When a data byte
// does not come, nothing is shown: a wrong character or number would pass
// for the program's output.
void ConsoleChannel::Output(std::uint8_t code, int dataBytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < dataBytes; ++i) {
    const int r = link_.Exchange(CMD_CONTINUE);
    if (r == kNoReply) {
      if (!control_.Stopping()) link_.Log("Console output lost: the module's reply did not come");
      return;
    }
    v = (v << 8) | static_cast<std::uint32_t>(r);
  }
  events_.ConsoleOutput(ConsoleOutputText(code, v, dataBytes));
}

// All bytes but the last with Exchange, the last with SendCommand, most
// significant first.
void ConsoleChannel::SendEntryBytes(std::uint64_t value, int count) {
  // With count 8, bytes 7 down to 1 go through Exchange and byte 0 through SendAfterQuery; a
  // missing reply abandons the remaining bytes.
  for (int i = count - 1; i > 0; --i)
    if (link_.Exchange(static_cast<std::uint8_t>(value >> (8 * i))) == kNoReply) {
      if (!control_.Stopping()) link_.Log("Console input lost: the module's reply did not come");
      return;
    }
  link_.SendAfterQuery(static_cast<std::uint8_t>(value & 0xFF));
}

void ConsoleChannel::NumberInput(std::uint8_t code) {
  const InputRequest* in = nullptr;
  for (const InputRequest& r : kInputs)
    if (r.code == code) in = &r;
  if (in == nullptr) return;
  // The float entry starts from 0 each time, while consoleValue_ keeps the last number entered.
  if (in->entry == NumberEntry::Float) consoleFloat_ = 0.0;
  const StopPredicate stopped = [this] { return control_.Stopping(); };
  // If the dialog is cancelled or STOP is set, nothing is echoed or sent.
  if (!prompts_.ShowNumberEntry(in->entry, consoleValue_, consoleFloat_, stopped) || control_.Stopping()) return;

  char echo[64];
  std::uint64_t bytes = 0;
  if (in->entry == NumberEntry::Float) {
    std::snprintf(echo, sizeof echo, "%lf", consoleFloat_);
    bytes = SaturatedModuleFloat(consoleFloat_);
  } else {
    const auto value = static_cast<std::int32_t>(consoleValue_);
    // For example, -1 on a byte request gives masked 0xFF, echoed as FF in hex or 255 in decimal.
    const std::uint32_t masked = static_cast<std::uint32_t>(value) & in->mask;
    if (in->entry == NumberEntry::Hex)
      std::snprintf(echo, sizeof echo, "%lX", static_cast<unsigned long>(masked));
    else
      std::snprintf(echo, sizeof echo, "%ld", in->mask == 0xFFFFFFFF ? static_cast<long>(value) : static_cast<long>(masked));
    bytes = static_cast<std::uint32_t>(value);
    // For example, -2 on an eight-byte request becomes 0xFFFFFFFFFFFFFFFE: seven FF bytes, then
    // FE.
    if (in->bytes == 8 && value < 0) bytes |= 0xFFFFFFFF00000000ull;  // four sign bytes
  }
  events_.ConsoleOutput(echo);
  SendEntryBytes(bytes, in->bytes);
}

void ConsoleChannel::CharInput() {
  // The flag is cleared before the entry opens, so an earlier key press cannot end the wait at
  // once.
  entryKeyFlag_.store(false);
  prompts_.BeginCharacterEntry();
  while (!entryKeyFlag_.load() && !control_.Stopping()) link_.Time().SleepMs(1);
  const StopPredicate stopped = [this] { return control_.Stopping(); };
  const int value = prompts_.EndCharacterEntry(stopped);
  // A negative value from EndCharacterEntry sends nothing; a zero value is sent but not shown.
  if (control_.Stopping() || value < 0) return;
  if (value != 0) events_.ConsoleOutput(std::string(1, static_cast<char>(value)));
  link_.SendAfterQuery(static_cast<std::uint8_t>(value));
}

void ConsoleChannel::KeyInput() {
  // The exchange clears the key, so each press answers one request; with no key pending, 0 is
  // sent.
  const int value = pendingKey_.exchange(0);
  if (value != 0) events_.ConsoleOutput(std::string(1, static_cast<char>(value)));
  link_.SendAfterQuery(static_cast<std::uint8_t>(value));
}

}  // namespace volmar::debugger
