/*
 * Checks ParseConstant, which reads one word as a constant, returns its value and sets the type
 * argument to the kind it found, or to -1 when it refuses the word. Each table case runs twice,
 * once silent and once reporting, with a fresh recording sink and reset report and constant state,
 * so only the reporting pass may leave its one expected line. Separate tests show that an
 * over-long number reports even when silent, and that string literals append their bytes to the
 * context's constant data area and return the offset where they start.
 */
#include <cstring>

#include "constants.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

// One parse expectation: the word, the type and value ParseConstant should give, and the line it
// should report.
struct ConstantCase {
  const char* word;
  int type;
  std::int32_t value;
  const char* report;  // the one report line expected in the reporting form, or ""
};

TEST(Constants, ClassifiesRadixSizeAndRange) {
  OwnContext own;
  CompileContext& cx = own.cx;
  const ConstantCase cases[] = {
      {"255B", 1, 255, ""},
      {"256B", 1, 256, "    WARNING:  Byte Constant out of range: '256B'"},
      {"65535", 2, 65535, ""},
      {"65536", 2, 65536, "    WARNING:  Word Constant out of range: '65536'"},
      {"-5", 2, -5, "    WARNING:  Word Constant out of range: '-5'"},
      {"-5L", 4, -5, ""},
      {"70000L", 4, 70000, ""},
      {"0x7FW", 2, 127, ""},
      {"0x1FB", 1, 31, ""},
      {"0x1F", 28, 0x00000081, ""},  // the digit 1 with the float suffix: 1.0
      {"0y1010", 2, 10, ""},
      {"0o17", 2, 15, ""},
      {"0d99", 2, 99, ""},
      {"0x5", 2, 0, ""},  // too short for a prefix: decimal 0, the rest unread
      {"0X0x12W", 2, 0x12, ""},
      {"+12", 2, 12, ""},
      {"1.5", 28, 0x40000081, ""},
      {"-1.5", 28, static_cast<std::int32_t>(0xC0000081u), ""},
      {"0.0", 28, 0, ""},
      {"2F", 28, 0x00000082, ""},
      {"1.0E38", 28, -1, ""},  // value checked separately: exponent field 255
      {"0q12", -1, 0, "    ERROR: Unknown radix in constant: '0q12'"},
      {"12Z", -1, 0, "    ERROR: Unknown SIZE for constant: '12Z'"},
      {"0y102", -1, 0, "    ERROR: Illegal binary constant: '0y102'"},
      {"0oZZW", -1, 0, "    ERROR: Illegal Octal constant: '0oZZW'"},
      {"0xGGW", -1, 0, "    ERROR: Illegal Hexidecimal constant: '0xGGW'"},
      {"-.W", -1, 0, "    ERROR: Illegal Floating Point constant: '-.W'"},
      {"1.0E40", -1, 0, "    ERROR: Floating Point Exponent out of range: '1.0E40'"},
      {"2.0E38", -1, 0, "    ERROR: Floating Point Exponent out of range: '2.0E38'"},
      {"1.0E-40", -1, 0, "    ERROR: Floating Point Exponent out of range: '1.0E-40'"},
      {"1.0E999", -1, 0, "    ERROR: Floating Point Exponent out of range: '1.0E999'"},
      {"+INF.", -1, 0, "    ERROR: Unknown SIZE for constant: '+INF.'"},
      {"+NAN.0", -1, 0, "    ERROR: Illegal Floating Point constant: '+NAN.0'"},
      {"99999999999999999999W", 2, 0, nullptr},
      {"'A", 1, 65, ""},
      {"'\xE9", 1, -23, "    WARNING:  Byte Constant out of range: ''\xE9'"},
      {"ABC", -1, 0, ""},
      {"-", -1, 0, "    ERROR: Unknown SIZE for constant: '-'"},
      {"<=", -1, 0, ""},
  };
  for (const auto& c : cases) {
    // Both passes must give the same type and value, and the silent pass must never write a line.
    for (bool report : {false, true}) {
      RecordingSink sink;
      SetReportSink(cx, &sink);
      // Resetting before each parse keeps one case's warnings and stored literals from reaching
      // the next case.
      ResetReportState(cx);
      ResetConstants(cx);
      int type = 0;
      const std::int32_t value = ParseConstant(cx, report, c.word, type);
      // The sink is detached before the checks so cx never keeps a pointer to a sink that dies at
      // the end of this iteration.
      SetReportSink(cx, nullptr);
      EXPECT_EQ(type, c.type) << c.word;
      if (c.report == nullptr) continue;  // value wraps; only the type matters
      // For this word only the low byte of the packed result is compared.
      if (std::strcmp(c.word, "1.0E38") == 0) {
        EXPECT_EQ(value & 0xFF, 255) << c.word;
      } else {
        EXPECT_EQ(value, c.value) << c.word;
      }
      // Only a non-empty expectation in the reporting pass demands exactly one line; every other
      // pass must leave the sink empty.
      if (report && *c.report) {
        ASSERT_EQ(sink.lines.size(), 1u) << c.word << sink.Joined();
        EXPECT_EQ(sink.lines[0], c.report);
      } else {
        EXPECT_TRUE(sink.lines.empty()) << c.word << sink.Joined();
      }
    }
  }
}

// The length limit reports through the sink even with report false: 81 digits are refused with
// type -1.
TEST(Constants, TooLongNumbersAreReportedEvenWhenSilent) {
  OwnContext own;
  CompileContext& cx = own.cx;
  RecordingSink sink;
  SetReportSink(cx, &sink);
  ResetReportState(cx);
  int type = 0;
  ParseConstant(cx, false, std::string(81, '1').c_str(), type);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(sink.lines.back(), "    ERROR: Numeric constant too large");
  // The substr cuts the trailing L, so this is 80 ones with no suffix, which is still accepted as
  // type 2; the overflowing value is not checked.
  ParseConstant(cx, false, std::string(80, '1').append("L").substr(0, 80).c_str(), type);
  EXPECT_EQ(type, 2);
  SetReportSink(cx, nullptr);
}

// Each parse of a string literal stores another copy with a zero terminator and returns its start
// offset, 0 and then 3, giving 6 bytes. The 'Z parse in between stores nothing.
TEST(Constants, StringLiteralsAreStoredEachTimeTheyAreParsed) {
  OwnContext own;
  CompileContext& cx = own.cx;
  ResetConstants(cx);
  int type = 0;
  EXPECT_EQ(ParseConstant(cx, false, "\"AB", type), 0);
  EXPECT_EQ(type, 10);
  EXPECT_EQ(ParseConstant(cx, true, "'Z", type), 'Z');
  EXPECT_EQ(ParseConstant(cx, true, "\"AB", type), 3);
  ASSERT_EQ(cx.ConstantDataSize, 6);
  EXPECT_EQ(std::memcmp(cx.ConstantDataArea, "AB\0AB\0", 6), 0);
}

// The first 40000-character literal takes 40001 bytes with its terminator. The second copy would
// not fit, so it is refused: type -1, the size stays at 40001, and LineStatus becomes -1.
TEST(Constants, ConstantDataAreaRefusesToOverflow) {
  OwnContext own;
  CompileContext& cx = own.cx;
  RecordingSink sink;
  SetReportSink(cx, &sink);
  ResetReportState(cx);
  ResetConstants(cx);
  const std::string big = "\"" + std::string(40000, 'x');
  int type = 0;
  EXPECT_EQ(ParseConstant(cx, false, big.c_str(), type), 0);
  EXPECT_EQ(type, 10);
  ParseConstant(cx, false, big.c_str(), type);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(cx.ConstantDataSize, 40001);
  EXPECT_EQ(cx.LineStatus, -1);
  SetReportSink(cx, nullptr);
}

}  // namespace
}  // namespace kestrel::test
