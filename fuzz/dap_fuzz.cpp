// Fuzz target: the debug adapter's input, with nothing launched.  The
// first byte picks how the rest arrives: bit 0 as the raw byte stream
// (framing and all) or as messages separated by zero bytes that are
// framed here, so that the mutations reach the handlers; bit 1 whether an
// initialize request comes first, so that they get past the refusal of
// requests before it.  Whatever comes, the adapter answers with framed
// JSON messages and goes on; what it wrote is read back to check that.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dap_server.h"
#include "message_reader.h"

namespace {

using kit::framing::MessageReader;

std::string Framed(const std::string& body) { return MessageReader::Framed(body); }

// Every message the adapter wrote is a framed JSON object.
void CheckOutput(const std::string& out) {
  MessageReader reader;
  reader.Feed(out);
  while (std::optional<kit::framing::Frame> frame = reader.Next()) {
    if (!frame->ok) std::abort();
    const nlohmann::json message = nlohmann::json::parse(frame->body, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("type")) std::abort();
  }
  if (!reader.Pending().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A launch names its program relative to a folder of the run's own,
  // where there is none: no input compiles or downloads anything.
  char folder[] = "/tmp/kestrel-dap-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ostringstream out;
  {
    kit::dap::Server server(out);
    if (size > 0 && (data[0] & 2) != 0)
      server.Receive(Framed(R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"kestrel"}})"));
    if (size > 0) {
      const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
      if ((data[0] & 1) == 0) {
        server.Receive(rest);
      } else {
        for (size_t start = 0; start <= rest.size() && !server.Finished();) {
          size_t end = rest.find('\0', start);
          if (end == std::string::npos) end = rest.size();
          server.Receive(Framed(rest.substr(start, end - start)));
          start = end + 1;
        }
      }
    }
    server.Pump();
    server.EndOfInput();
  }
  CheckOutput(out.str());
  return 0;
}
