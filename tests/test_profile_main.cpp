// main of the test programs that run once per compiler profile: GoogleTest's
// options, then "--profile full|console".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "test_profile.h"

namespace kestrel::test {
namespace {
Profile g_profile = Profile::Full;  // set once by main, before any test runs
}  // namespace

Profile TestProfile() { return g_profile; }

}  // namespace kestrel::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "console") == 0) {
      kestrel::test::g_profile = kestrel::Profile::Console;
    } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "full") == 0) {
      kestrel::test::g_profile = kestrel::Profile::Full;
    } else {
      std::fprintf(stderr, "usage: %s [gtest options] [--profile full|console]\n", argv[0]);
      return 2;
    }
    ++i;
  }
  std::printf("Compiler profile: %s\n", kestrel::ProfileName(kestrel::test::g_profile));
  return RUN_ALL_TESTS();
}
