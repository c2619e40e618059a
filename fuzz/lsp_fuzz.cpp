// Fuzz target: the language server's input.  The first byte picks how the
// rest arrives: as the raw byte stream (framing and all), or as messages
// separated by zero bytes that are framed here, so that the mutations
// reach the handlers.  Every input starts after an initialize and the
// opening of a small program with an include and a library, and ends with
// the checks that were waiting.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lsp_server.h"
#include "message_reader.h"

namespace {

std::string Framed(const std::string& body) { return kestrel::lsp::MessageReader::Framed(body); }

std::string g_prelude;  // initialize, initialized and the three files opened

// A small vocabulary in place of the kit's library, so that a check is
// quick and the runs many.
constexpr const char* kVocabulary =
    R"(VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE NONE 0\nSIZE BYTE 1\nSIZE WORD 2\n)"
    R"(; Assignment.\nOPERATION NONE LET TRANSPARANT\nPARAMETER WORD A\nPARAMETER WORD B\nBEGIN\nFF 41\nENDOPERATION\n)"
    R"(OPERATION WORD *\nPARAMETER WORD A\nPARAMETER WORD B\nBEGIN\nFF 49\nENDOPERATION\n)"
    R"(OPERATION BYTE >\nPARAMETER WORD A\nPARAMETER WORD B\nBEGIN\nFF 59\nENDOPERATION\n)"
    R"(OPERATION NONE PRINT\nPARAMETER WORD A\nBEGIN\nFF 61\nENDOPERATION\n)";

std::string DidOpen(const std::string& name, const std::string& text) {
  return Framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"untitled:)" +
                name + R"(","version":1,"text":")" + text + R"("}}})");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The files are unsaved texts under "untitled:" names, the same in
  // every run, so that the seeds can name them; a relative path counts
  // from a folder of the run's own.  The program's name sorts first, so
  // that its check, which reads the other two, is the only one to run.
  char folder[] = "/tmp/kestrel-lsp-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) std::abort();
  g_prelude =
      Framed(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})") +
      Framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") + DidOpen("v.lib", kVocabulary) +
      DidOpen("q.inc", R"(; Squares.\nFUNCTION WORD SQ\nPARAMETER WORD N\nBEGIN\n  LET ( EXIT_VALUE * ( N N ) )\n)"
                       R"(ENDFUNCTION\n)") +
      DidOpen("p.bas", R"(LIBRARY V.LIB\nINCLUDE Q.INC\nGLOBAL WORD T\nFUNCTION NONE MAIN\nLOCAL WORD C\nBEGIN\n)"
                       R"(  LET ( C SQ ( 3 ) )\n  IF > ( C T )\n    PRINT ( C )\n  ENDIF\nENDFUNCTION\n)");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ostringstream out;
  kestrel::lsp::Server server(out);
  auto now = kestrel::lsp::Clock::now();
  server.Receive(g_prelude, now);
  if (size > 0) {
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
      server.Receive(rest, now);
    } else {
      for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('\0', start);
        if (end == std::string::npos) end = rest.size();
        server.Receive(Framed(rest.substr(start, end - start)), now);
        // Time passes between the messages, now and then past the debounce.
        if ((end - start) % 3 == 0) now += std::chrono::milliseconds(300);
        server.Advance(now);
        start = end + 1;
      }
    }
  }
  server.Advance(now + std::chrono::hours(1));
  server.EndOfInput();
  return 0;
}
