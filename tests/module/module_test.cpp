// What the PC and the module agree on: the float format both ways, the
// register maps, and the token file reader with its edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module_float.h"
#include "register_map.h"
#include "token_file_reader.h"

namespace volmar {
namespace {

namespace fs = std::filesystem;

// In the table each negative value differs from its positive only in the top bit, each doubling
// (0.5, 1.0, 2.0 below) raises the low byte by one, and 0.0 packs to all zero bits.
TEST(ModuleFloat, ConvertsBothWays) {
  const struct {
    double x;
    std::uint32_t packed;
  } cases[] = {
      {1.5, 0x40000081}, {-1.5, 0xC0000081}, {1.0, 0x00000081}, {-1.0, 0x80000081}, {0.5, 0x00000080},
      {-0.5, 0x80000080}, {3.0, 0x40000082}, {0.1, 0x4CCCCC7D}, {0.0, 0},
  };
  for (const auto& c : cases) {
    // Starting from 1 rather than 0 means the 0.0 case only passes if the conversion really writes
    // its result.
    std::uint32_t packed = 1;
    ASSERT_TRUE(DoubleToModuleFloat(c.x, packed)) << c.x;
    EXPECT_EQ(packed, c.packed) << c.x;
    // The tolerance is relative, 1e-7 of the value, so the 0.0 case must decode exactly.
    EXPECT_NEAR(ModuleFloatToDouble(c.packed), c.x, std::fabs(c.x) * 1e-7) << c.x;
  }
  // Any exponent byte of 0 is 0.0, whatever the mantissa says.
  EXPECT_EQ(ModuleFloatToDouble(0xFFFFFF00u), 0.0);
}

// DoubleToModuleFloat refuses values that are too large, too small or NaN; SaturatedModuleFloat
// never refuses and clamps them instead.
TEST(ModuleFloat, RefusesOrSaturatesWhatTheFormatCannotHold) {
  std::uint32_t packed = 1;
  EXPECT_FALSE(DoubleToModuleFloat(1e40, packed));
  // A refused conversion leaves 0 in the output, not the 1 it started with.
  EXPECT_EQ(packed, 0u);
  EXPECT_FALSE(DoubleToModuleFloat(std::nan(""), packed));
  EXPECT_FALSE(DoubleToModuleFloat(1e-40, packed));
  EXPECT_EQ(SaturatedModuleFloat(1e-40), 0u);
  EXPECT_EQ(SaturatedModuleFloat(std::nan("")), 0u);
  // A too large value saturates to the largest packed magnitude with its sign bit, and both limits
  // decode beyond 1e38 in size.
  EXPECT_EQ(SaturatedModuleFloat(1e40), 0x7FFFFFFFu);
  EXPECT_EQ(SaturatedModuleFloat(-1e40), 0xFFFFFFFFu);
  EXPECT_GT(ModuleFloatToDouble(0x7FFFFFFFu), 1e38);
  EXPECT_LT(ModuleFloatToDouble(0xFFFFFFFFu), -1e38);
  // Within range the saturated packing equals the exact one: 2.0 is one exponent step above 1.0's
  // 0x81.
  EXPECT_EQ(SaturatedModuleFloat(2.0), 0x00000082u);
}

// The cases sit at each format's edges, where the mapping jumps: format 1 sends 0x5F to 0x7F but
// 0x60 to 0xA0; formats 3 and 4 return the location unchanged here, and formats 5 and 7 give 0.
TEST(RegisterMap, PlacesLocationsByFormat) {
  const struct {
    int format, location, address;
  } cases[] = {
      {0, 0x00, 0x10}, {0, 0x13, 0x33}, {0, 0x7F, 0xFF}, {0, 0x80, 0x10},
      {1, 0x00, 0x20}, {1, 0x5F, 0x7F}, {1, 0x60, 0xA0}, {1, 0x70, 0xB0}, {1, 0xE0, 0x00},
      {2, 0x00, 0x40}, {2, 0x3F, 0x7F}, {2, 0x40, 0xC0}, {2, 0x50, 0xD0},
      {3, 0x42, 0x42}, {4, 0xFF, 0xFF}, {5, 0x42, 0x00}, {7, 0x42, 0x00},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegisterMap(RegisterFormatOf(c.format), c.location), c.address) << c.format << " " << c.location;
  EXPECT_EQ(RegisterMap(RegisterFormat::VM50, 0x142), 0x42);  // locations are bytes
}

TEST(RegisterMap, StatusRegistersByFormat) {
  const StatusAddresses f0 = StatusAddressesOf(RegisterFormat::VM10), f2 = StatusAddressesOf(RegisterFormat::VM30),
                        f3 = StatusAddressesOf(RegisterFormat::VM50), f4 = StatusAddressesOf(RegisterFormat::NX),
                        f5 = StatusAddressesOf(RegisterFormat::None);
  EXPECT_EQ(f0.tr, 0x1A);
  EXPECT_EQ(f0.pcHigh, 0x1C);
  EXPECT_EQ(f0.mp, 0x1F);
  EXPECT_EQ(f2.sp, 0x3E);
  EXPECT_EQ(f3.pcLow, 0x8D);
  EXPECT_EQ(f4.taskSwitch, 0xFB);
  EXPECT_EQ(f4.tr, 0xFA);
  // VM50 has no task switch address, so its field is 0.
  EXPECT_EQ(f3.taskSwitch, 0x00);
  // OR-ing the five fields checks in one step that the None format leaves every one of them 0.
  EXPECT_EQ(f5.pcHigh | f5.pcLow | f5.tr | f5.sp | f5.mp, 0);
}

// ---- token file reader ----------------------------------------------------

class Recorder final : public TokenFileListener {
 public:
  // One flag answers all three Obeys questions, so a test can ignore every directive at once.
  bool obey = true;
  std::vector<std::string> messages;
  // -1 marks a callback that was never made.
  int speed = -1, regImage = -1, consoleIn = -1;
  bool ObeysSpeed() const override { return obey; }
  bool ObeysRegImage() const override { return obey; }
  bool ObeysConsoleIn() const override { return obey; }
  void Speed(LineSpeed v) override { speed = NumberOf(v); }
  void RegImage(RegisterFormat v) override { regImage = NumberOf(v); }
  void ConsoleIn(int v) override { consoleIn = v; }
  void Message(const std::string& text) override { messages.push_back(text); }
};

class TokenFileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test programs running side by side from sharing
    // files.
    dir_ = fs::temp_directory_path() / ("tkn-reader-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TokenFileResult Read(const std::string& text) {
    const fs::path p = dir_ / "prog.tkn";
    // Binary mode writes the line ends exactly as the test gives them, CR LF included.
    std::ofstream(p, std::ios::binary) << text;
    // The recorder and the image stay the same objects across every Read within one test.
    return ReadTokenFile(p.string(), "prog", rec, *image);
  }
  std::vector<int> Bytes(int from, int count) const {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(image->image[static_cast<size_t>(from + i)]);
    return v;
  }

  fs::path dir_;
  Recorder rec;
  std::unique_ptr<TokenFileImage> image = std::make_unique<TokenFileImage>();
};

TEST_F(TokenFileReader, BytesCompleteAfterTwoDigitsOrASpace) {
  // Tracing: "0a 1B2C" gives 0x0A, 0x1B and 0x2C; "ABC" gives 0xAB, then the lone C ends at the
  // line end as 0x0C; "A B" gives 0x0A and 0x0B; the comment and the blank line give nothing.
  EXPECT_EQ(Read("0a 1B2C\nABC\nA B\n;comment 12\n\n"), TokenFileResult::Loaded);
  EXPECT_EQ(Bytes(0, 7), (std::vector<int>{0x0A, 0x1B, 0x2C, 0xAB, 0x0C, 0x0A, 0x0B}));
  EXPECT_EQ(image->byteCount, 7);
  EXPECT_EQ(image->segmentCount, 1);
  EXPECT_EQ(image->segments[0].start, 0);
  EXPECT_EQ(image->segments[0].end, 7);
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(TokenFileReader, AssemblyWordsCompleteAfterFourDigits) {
  // "&12345" yields 0x1234, then the lone 5 ends at the line end as 0x0005; the space after the
  // second & is skipped and the ';' ends the words.
  EXPECT_EQ(Read("&12345\n& 2800 0001;x\n"), TokenFileResult::Loaded);
  ASSERT_EQ(image->asmWordCount, 4);
  EXPECT_EQ(image->asmWords[0], 0x1234);
  EXPECT_EQ(image->asmWords[1], 0x0005);
  EXPECT_EQ(image->asmWords[2], 0x2800);
  EXPECT_EQ(image->asmWords[3], 0x0001);
}

TEST_F(TokenFileReader, SegmentsOpenAtTheirAddresses) {
  // byteCount counts the bytes stored (3), not the addresses spanned; the last segment is empty,
  // so its start equals its end.
  EXPECT_EQ(Read("#SEGMENT=100\n01 02\n#SEGMENT=0200\n03\n#SEGMENT=0300\n"), TokenFileResult::Loaded);
  ASSERT_EQ(image->segmentCount, 3);
  EXPECT_EQ(image->segments[0].start, 0);  // the first stays at 0; its bytes start at 0x100
  EXPECT_EQ(image->segments[0].end, 0x102);
  EXPECT_EQ(image->image[0x100], 1);
  EXPECT_EQ(image->segments[1].start, 0x200);
  EXPECT_EQ(image->segments[1].end, 0x201);
  EXPECT_EQ(image->segments[2].start, 0x300);
  EXPECT_EQ(image->segments[2].end, 0x300);
  EXPECT_EQ(image->byteCount, 3);
}

TEST_F(TokenFileReader, DirectivesAreObeyedOrReported) {
  // Directive names match in any case, and #NOTE is taken without a message.
  EXPECT_EQ(Read("#dlspeed=1\n#REGIMAGE=4\n#CONSOLEIN=2\n#NOTE(01): BYTE PAGE=00\n01\n"), TokenFileResult::Loaded);
  EXPECT_EQ(rec.speed, 1);
  EXPECT_EQ(rec.regImage, 4);
  EXPECT_EQ(rec.consoleIn, 2);
  EXPECT_TRUE(rec.messages.empty());

  rec = Recorder{};
  // A value that cannot be read (#DLSPEED=x) is reported the same way as an unknown directive.
  EXPECT_EQ(Read("#DLSPEED=3\n#REGIMAGE=6\n#CONSOLEIN=-1\n#SEGMENT=10000\n#BOGUS\n#DLSPEED=x\n01\n"),
            TokenFileResult::Loaded);  // a message never ends the load
  EXPECT_EQ(rec.messages, (std::vector<std::string>{
                              "Unsupported Port Speed in TKN file", "Unsupported Register Format in TKN file",
                              "Unsupported Console Input Limit in TKN file", "Unsupported SEGMENT format in TKN file",
                              "Unsupported Debug Directive in TKN file", "Unsupported Debug Directive in TKN file"}));
  EXPECT_EQ(image->byteCount, 1);

  rec = Recorder{};
  rec.obey = false;  // ignored directives are not even checked
  EXPECT_EQ(Read("#DLSPEED=3\n#REGIMAGE=1\n01\n"), TokenFileResult::Loaded);
  EXPECT_TRUE(rec.messages.empty());
  // With obey false the listener's RegImage is never called.
  EXPECT_EQ(rec.regImage, -1);
}

TEST_F(TokenFileReader, IllegalCharactersFailTheLoadButKeepWhatWasRead) {
  // An illegal character is reported and skipped, and reading goes on: "g2" still yields 0x02 and
  // "12x4" the word 0x124, with the character named in upper case.
  EXPECT_EQ(Read("01 g2\n&12x4\n"), TokenFileResult::Failed);
  EXPECT_EQ(rec.messages, (std::vector<std::string>{"\nERROR: illegal TOKEN character in: prog",
                                                    "\nERROR: illegal ASM character X in: prog"}));
  EXPECT_EQ(Bytes(0, 2), (std::vector<int>{0x01, 0x02}));
  EXPECT_EQ(image->asmWordCount, 1);
  EXPECT_EQ(image->asmWords[0], 0x124);
}

TEST_F(TokenFileReader, LongLinesAreReadInPiecesOf127) {
  // 126 characters of "01 " pieces then "#": the 128th character starts a
  // piece of its own, read as a directive.
  std::string line(126, ' ');
  line[0] = '0';
  line[1] = '1';
  // The lone '1' at character 127 ends its piece and is stored as 0x01, just as at a line end.
  line += "1#SEGMENT=0040\n";  // character 127 is '1', the next piece starts at '#'
  EXPECT_EQ(Read(line + "02\n"), TokenFileResult::Loaded);
  EXPECT_EQ(image->byteCount, 3);
  EXPECT_EQ(Bytes(0, 2), (std::vector<int>{0x01, 0x01}));
  EXPECT_EQ(image->image[0x40], 0x02);
}

TEST_F(TokenFileReader, CapacitiesAreRefusedWithoutDisturbingWhatFits) {
  std::string text;
  // Nine segments at 0x1000 to 0x9000, each holding one byte; the ninth is one more than the
  // capacity of eight.
  for (int s = 0; s < 9; ++s) text += "#SEGMENT=" + std::to_string(s + 1) + "000\n0" + std::to_string(s + 1) + "\n";
  EXPECT_EQ(Read(text), TokenFileResult::Failed);
  ASSERT_EQ(image->segmentCount, 8);
  EXPECT_EQ(image->segments[7].start, 0x8000);
  EXPECT_EQ(image->segments[7].end, 0x8001);
  EXPECT_EQ(image->image[0x9000], 0);  // the ninth segment's byte is not stored
  EXPECT_EQ(rec.messages.size(), 1u);

  rec = Recorder{};
  std::string words = "&";
  // 4100 words at twenty a line, more than kAsmWordCapacity holds; the count stops at the capacity
  // and one message is written.
  for (int i = 0; i < 4100; ++i) words += i % 20 == 19 ? "0001\n&" : "0001 ";
  EXPECT_EQ(Read(words + "\n"), TokenFileResult::Failed);
  EXPECT_EQ(image->asmWordCount, kAsmWordCapacity);
  EXPECT_EQ(rec.messages.size(), 1u);

  rec = Recorder{};
  // A segment at 0xFFFF has room for one byte, so its end is 0x10000 and 02 and 03 are refused.
  EXPECT_EQ(Read("#SEGMENT=0\n#SEGMENT=FFFF\n01 02 03\n"), TokenFileResult::Failed);
  EXPECT_EQ(image->image[0xFFFF], 1);
  EXPECT_EQ(image->segments[1].end, 0x10000);
  EXPECT_EQ(image->byteCount, 1);
}

TEST_F(TokenFileReader, MissingFilesAndFoldersAreNotOpened) {
  // Neither a missing file nor a folder produces a message.
  EXPECT_EQ(ReadTokenFile((dir_ / "none.tkn").string(), "none", rec, *image), TokenFileResult::NotOpened);
  EXPECT_EQ(ReadTokenFile(dir_.string(), "dir", rec, *image), TokenFileResult::NotOpened);
  EXPECT_TRUE(rec.messages.empty());
}

}  // namespace
}  // namespace volmar
