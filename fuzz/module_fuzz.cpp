// libFuzzer target for the virtual module: the first part of the input is
// a token image loaded into token memory, the rest a stream of host bytes
// (with time passing between them) sent to the module's protocol side.
// Neither may ever crash the module, hang it, or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "module_link.h"
#include "token_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int format = data[0] % 6;
  const std::size_t imageSize = data[1] * 4u;
  data += 2;
  size -= 2;
  volsim::TokenMachine machine(volmar::RegisterFormatOf(format));
  const std::size_t image = imageSize < size ? imageSize : size;
  for (std::size_t i = 0; i < image; ++i) machine.WriteToken(static_cast<std::uint16_t>(i), data[i]);
  machine.Reset();
  volsim::MachineAdapter<volsim::TokenMachine> adapter(machine);
  volsim::LinkTiming timing;
  timing.runSlice = 2000;
  volsim::ModuleLink link(adapter, timing);
  std::int64_t now = 0;
  link.Reset(now);
  for (std::size_t i = image; i < size; ++i) {
    // A byte of 0xFF followed by n lets n times 50 ms pass.
    if (data[i] == 0xFF && i + 1 < size) {
      now += 50 * static_cast<std::int64_t>(data[++i]);
      link.Poll(now);
      continue;
    }
    now += 1;
    link.Receive(data[i], now);
    link.Poll(now);
  }
  for (int i = 0; i < 8; ++i) link.Poll(now += 500);
  return 0;
}
