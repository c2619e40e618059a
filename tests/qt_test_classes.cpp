/*
 * Keeps a name-to-factory map of Qt Test classes and runs the chosen ones with QTest::qExec, each
 * on a fresh object, turning their summed failure counts into the exit status.
 */
#include "qt_test_classes.h"

#include <QTest>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kit::test {

namespace {

std::map<std::string, TestFactory>& Registry() {
  static std::map<std::string, TestFactory> registry;
  return registry;
}

}  // namespace

void RegisterTestClass(const char* name, TestFactory factory) { Registry()[name] = std::move(factory); }

int RunTestClasses(int argc, char** argv) {
  std::string only;
  std::vector<char*> args{argv[0]};
  // Only a first argument without a leading '-' can name the class; all other arguments go, after
  // argv[0], to each qExec call.
  for (int i = 1; i < argc; ++i) {
    if (i == 1 && argv[i][0] != '-')
      only = argv[i];
    else
      args.push_back(argv[i]);
  }
  int failures = 0;
  bool ran = false;
  for (auto& [name, factory] : Registry()) {
    if (!only.empty() && name != only) continue;
    ran = true;
    std::unique_ptr<QObject> tests = factory();
    failures += QTest::qExec(tests.get(), static_cast<int>(args.size()), args.data());
  }
  if (!ran) {
    std::fprintf(stderr, "no test class %s\n", only.c_str());
    return 2;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace kit::test
