// One round of the debugger's loader on arbitrary bytes: the input is a
// token file and a symbol file, split at the line "=====SYM=====" (without
// it, both files hold the whole input).  Everything that reads the loaded
// tables runs too: the source line lookup, the source texts, the watch
// window, the variable list and the break point list with its keys.
// Shared by the fuzz target and the regression test.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "debug_session.h"
#include "engine/watch_window.h"
#include "watch_break.h"

namespace loader_fuzz {

using namespace volmar::debugger;

class NullPrompts final : public SessionPrompts {
 public:
  bool ShowNumberEntry(NumberEntry, long&, double&, const StopPredicate&) override { return false; }
  void BeginCharacterEntry() override {}
  int EndCharacterEntry(const StopPredicate&) override { return -1; }
  bool ConfirmNotConnected() override { return false; }
  bool ChooseTokenFile(std::string&) override { return false; }
};

inline bool WriteFile(const std::string& path, const char* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

// `dir` is a scratch folder of the caller's.
inline void LoadAndLook(DebugSession& s, const std::string& dir, const std::uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::string mark = "=====SYM=====\n";
  const size_t split = all.find(mark);
  const std::string tokens = split == std::string::npos ? all : all.substr(0, split);
  const std::string symbols = split == std::string::npos ? all : all.substr(split + mark.size());
  if (!WriteFile(dir + "/p.tkn", tokens.data(), tokens.size()) ||
      !WriteFile(dir + "/p.sym", symbols.data(), symbols.size()))
    return;
  s.LoadProgram(dir + "/p.tkn", DebuggerSettings{});
  const std::shared_ptr<const ProgramImage> program = s.Program();
  const ProgramImage& d = *program;

  const int count = d.LineCount();
  std::string text;
  for (int i = 0; i < count && i < 64; ++i) {
    d.FindSourceLine(d.Line(i).address);
    d.SourceText(i, 127, 127, text);
  }
  for (int a : {0, 1, 0x7FFF, 0xFFFF, -1}) d.FindSourceLine(a);
  SessionListener quiet;
  WatchWindow window(quiet);
  EntryList watches;
  watches.Assign(s.WatchEntries());
  window.Fill(d, watches);
  for (int k = 0; k < kListEntries; ++k) window.SetValue(k, 0x80000081u + static_cast<unsigned>(k));
  window.ShowValues(d, watches);
  window.Sample(d, watches, 1);
  VariableRows(d);
  for (int i = 0; i < d.DataSymbolCount() && i < 64; ++i) {
    ReadValueLocation(d, d.DataName(i));
    ChosenVariable(d, i);
  }
  BreakSelectList list;
  list.Activate(d, s.PC());
  int row = 0;
  for (auto key : {BreakSelectList::Key::End, BreakSelectList::Key::Up, BreakSelectList::Key::Home,
                   BreakSelectList::Key::Down})
    list.KeyPressed(d, key, key == BreakSelectList::Key::Down ? BreakSelectList::kRows - 1 : 0, row);
  list.Choose(0);
  WatchDraft draft;
  draft.Activate(s);
  draft.Apply(s);
}

}  // namespace loader_fuzz
