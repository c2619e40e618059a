// The fixture of the loader and dialog tests: a debugger, a recording
// view and a scratch folder for a test's token and symbol files.
#pragma once

#include <gtest/gtest.h>

#include "debugger_fixtures.h"

namespace volmar::debugger::test {

// A debugger with a scratch folder for the token and symbol files of a
// test (loader and dialog tests).
class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() : d(view, clock) { d.AddListener(view); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  // Loads prog.tkn and prog.sym from the scratch folder.
  bool Load(const std::string& symbols, const std::string& tokens = "01 02\n") {
    Write("prog.sym", symbols);
    Write("prog.tkn", tokens);
    return d.LoadProgram((dir / "prog").string());
  }

  SteadyClock clock;
  RecordingView view;
  TestSession d;
  kit::test::ScratchFolder folder;
  fs::path dir = folder.path();
};

}  // namespace volmar::debugger::test
