// The firmware update image reader: directives and their messages, the
// DIFF word scanner, and the sizes it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools_test_support.h"
#include "update_image.h"

namespace voltools::test {
namespace {

// Fixture for the update image reader. Each test has a fresh scratch folder and one word table
// that is kept across its Reads, so a test can check what a later Read leaves in `shown` and
// `table` after an earlier one.
class UpdateImage : public ::testing::Test {
 protected:
  // Reads `text` as the image file image.msu.
  bool Read(const std::string& text) {
    // The path is kept because error statuses quote it in full.
    path = dir.Write("image.msu", text);
    return ReadUpdateImage(path, shown, *table);
  }
  // Only the first `count` entries of the table were filled by the last read. Copying just those
  // lets tests compare against plain lists.
  std::vector<std::uint32_t> Words() const { return {table->words.begin(), table->words.begin() + table->count}; }

  ScratchDir dir;
  std::string path;
  ImageProperties shown;
  std::unique_ptr<ImageWordTable> table = std::make_unique<ImageWordTable>();
};

TEST_F(UpdateImage, DirectivesFillTheWindowsFields) {
  EXPECT_TRUE(Read(
      "#MIN_FWUP_VER=1\n#IMAGE_TYPE=2\n#MANU_CODE=123456\n#PROD_CODE=42\n#CUR_MAJVER=1\n#CUR_MINVER=7\n"
      "#cur_subver=b\n#NEW_MAJVER= 2\n#NEW_MINVER=0\n#NEW_SUBVER=a\n#CUR_CHECKSUM=1a2b\n#NEW_CHECKSUM=0xdeadbeef\n"
      "#SEGMENT=2\n#NOTE(3): free text\n#COMMENT_L3=\n#COMMENT_L1=First line\n#comment_l2=first test\n"));
  // Directive names match in any case (cur_subver, comment_l2). Sub-versions, checksums and
  // comments come back upper-cased. A 0x prefix and a leading blank in a value are accepted. The
  // empty COMMENT_L3, after the last filled line, adds no entry.
  EXPECT_EQ(shown.imageDetail, "PIC24/33; 400h boot ; 4000h size; Single");
  EXPECT_EQ(shown.manuCode, "123456");
  EXPECT_EQ(shown.productCode, "42");
  EXPECT_EQ(shown.curVerMaj + "." + shown.curVerMin + shown.curVerSub, "1.7B");
  EXPECT_EQ(shown.newVerMaj + "." + shown.newVerMin + shown.newVerSub, "2.0A");
  EXPECT_EQ(shown.curChecksumText, "Check Sum: 1A2B");
  EXPECT_EQ(shown.newChecksumText, "Check Sum: DEADBEEF");
  EXPECT_EQ(shown.newChecksum, 0xDEADBEEFu);
  EXPECT_EQ(shown.information, (std::vector<std::string>{"FIRST LINE", "FIRST TEST"}));
  EXPECT_FALSE(shown.statusShown);
}

TEST_F(UpdateImage, InvalidValuesSetTheStatusAndKeepTheField) {
  struct Case {
    const char* line;
    const char* status;
  };
  const Case cases[] = {
      {"#IMAGE_TYPE=4", "Unsupported IMAGE_TYPE in MSU file"},
      {"#MANU_CODE=1000000", "Unsupported Manufacturer Code in MSU file"},
      {"#PROD_CODE=257", "Unsupported Product Code in MSU file"},
      {"#CUR_MAJVER=-1", "Unsupported Current Major Version in MSU file"},
      {"#CUR_MINVER=300", "Unsupported Current Minor Version in MSU file"},
      {"#NEW_MAJVER=99999999999", "Unsupported New Major Version in MSU file"},
      {"#NEW_MINVER=257", "Unsupported New Minor Version in MSU file"},
      {"#SEGMENT=3", "Unsupported SEGMENT format in TKN file"},
      {"#MIN_FWUP_VER=2", "This Image file requires a newer FWUpdater Version"},
      {"#VERSION=2", "Unsupported Debug Directive in MSU file:           #VERSION=2"},
      {"#CUR_SUBVER=", "Unsupported Debug Directive in MSU file:         #CUR_SUBVER="},
      {"#COMMENT_L21=X", "Unsupported Debug Directive in MSU file:       #COMMENT_L21=X"},
  };
  // This baseline sets every field, so each refused case can be shown to leave the earlier value
  // in place; a Read changes `shown` only where its directives apply.
  Read("#IMAGE_TYPE=1\n#MANU_CODE=7\n#PROD_CODE=8\n#CUR_MAJVER=1\n#CUR_MINVER=2\n#NEW_MAJVER=3\n#NEW_MINVER=4\n");
  const ImageProperties before = shown;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.line);
    // Cleared before each case so the case itself must set it again.
    shown.statusShown = false;
    EXPECT_TRUE(Read(std::string(t.line) + "\n"));
    EXPECT_TRUE(shown.statusShown);
    EXPECT_EQ(shown.status, t.status);
    EXPECT_EQ(shown.imageDetail, before.imageDetail);
    // The adjacent literals join into "781234": manufacturer 7, product 8, then versions 1, 2, 3
    // and 4 from the baseline.
    EXPECT_EQ(shown.manuCode + shown.productCode + shown.curVerMaj + shown.curVerMin + shown.newVerMaj +
                  shown.newVerMin,
              "78" "1234");
  }
}

TEST_F(UpdateImage, ReadingGoesOnAfterAStatus) {
  // A status does not stop the read: the later PROD_CODE directive and the data line x1 are still
  // taken, and the read still returns true.
  EXPECT_TRUE(Read("#MIN_FWUP_VER=2\n#PROD_CODE=5\nx1\n"));
  EXPECT_EQ(shown.status, "This Image file requires a newer FWUpdater Version");
  EXPECT_EQ(shown.productCode, "5");
  EXPECT_EQ(Words(), (std::vector<std::uint32_t>{1}));
}

TEST_F(UpdateImage, DataLinesGiveDiffWords) {
  struct Case {
    const char* text;
    std::vector<std::uint32_t> words;
  };
  // Words are hex digits grouped up to four. In the last case the first character is skipped, then
  // 2345, 6789, ABCD and EF01 fill four digits each and 23 is what remains. A semicolon ends the
  // words of its line.
  const Case cases[] = {
      {"x12 3456789\n", {0x12, 0x3456, 0x789}},  // the first character is not examined
      {"x12AB;CD\n", {0x12AB}},
      {"x12 ;CD\n", {0x12}},
      {"1ab  cd\r\n", {0xAB, 0xCD}},
      {":0000 FFFF\n:1\n", {0, 0xFFFF, 1}},
      {"\n \n", {}},
      {":12 34", {0x12}},  // a word still open at the end of the text is not counted
      {"123456789ABCDEF0123\n", {0x2345, 0x6789, 0xABCD, 0xEF01, 0x23}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    EXPECT_TRUE(Read(t.text));
    EXPECT_EQ(Words(), t.words);
  }
}

TEST_F(UpdateImage, IllegalDiffCharacterFailsTheReadButNotTheScan) {
  // G is skipped without closing the word, so 12 and 4 join into 0x124, and the later line is
  // still scanned; only the result turns false.
  EXPECT_FALSE(Read(":12G4 5\n:6\n"));
  EXPECT_EQ(shown.status, "\nERROR: illegal DIFF character G in: " + path);
  EXPECT_EQ(Words(), (std::vector<std::uint32_t>{0x124, 5, 6}));
  // A tab is skipped the same way, so 1 and 2 join into 0x12.
  EXPECT_FALSE(Read(":1\t2\n"));  // a tab is no blank
  EXPECT_EQ(Words(), (std::vector<std::uint32_t>{0x12}));
}

TEST_F(UpdateImage, LinesLongerThan127CharactersArriveInPieces) {
  // The comment keeps the first 115 characters of its text; the rest of
  // the line is a data line whose first character is not examined.
  EXPECT_TRUE(Read("#COMMENT_L1=" + std::string(115, 'A') + "B12 34\n"));
  // 12 characters of "#COMMENT_L1=" plus 115 of text make the 127-character first piece; the rest,
  // "B12 34", is read as a data line with B skipped.
  EXPECT_EQ(shown.information[0], std::string(115, 'A'));
  EXPECT_EQ(Words(), (std::vector<std::uint32_t>{0x12, 0x34}));
}

TEST_F(UpdateImage, SecondImageMixesWithTheFirst) {
  // Only what this first read leaves in `shown` matters here, so its result is not checked.
  Read("#PROD_CODE=5\n#COMMENT_L4=four\n#CUR_CHECKSUM=FF\n1 2 3\n");
  EXPECT_TRUE(Read("#MANU_CODE=9\n#COMMENT_L1=one\n"));
  EXPECT_EQ(shown.productCode, "5");
  EXPECT_EQ(shown.manuCode, "9");
  EXPECT_EQ(shown.curChecksumText, "Check Sum: FF");
  EXPECT_EQ(shown.information, (std::vector<std::string>{"ONE", "", "", "FOUR"}));
  // The second image has no data lines, so nothing is left from the first one's 1 2 3.
  EXPECT_EQ(table->count, 0u);  // the table is read anew
}

TEST_F(UpdateImage, SizesPastTheTablesAreRefused) {
  std::string many;
  // 1100 lines of 15 four-digit words: 16500 words; four copies pass 65536.
  for (int line = 0; line < 1100; ++line) many += ":" + std::string(60, '1') + "\n";
  std::string image;
  for (int i = 0; i < 4; ++i) image += many;
  EXPECT_FALSE(Read(image + "#PROD_CODE=3\n"));
  EXPECT_EQ(table->count, kImageWordMax);
  EXPECT_EQ(shown.status, "\nERROR: more than 65536 DIFF words in: " + path);
  EXPECT_EQ(shown.productCode, "3");

  ImageProperties untouched;
  // 5 + 140 + 4 = 149 characters, past the 135 allowed, so the read is refused before the file is
  // touched.
  const std::string longPath = "/tmp/" + std::string(140, 'p') + ".msu";
  EXPECT_FALSE(ReadUpdateImage(longPath, untouched, *table));
  EXPECT_EQ(untouched.status, "\nERROR: image file path longer than 135 characters");
}

TEST_F(UpdateImage, FileThatCannotBeOpenedChangesNothing) {
  ImageProperties untouched;
  EXPECT_FALSE(ReadUpdateImage(dir.Path("missing.msu"), untouched, *table));
  // A directory fails like a missing file.
  EXPECT_FALSE(ReadUpdateImage("/tmp", untouched, *table));
  EXPECT_FALSE(untouched.statusShown);
  // Nothing is written into `untouched`, so it still matches a default ImageProperties.
  EXPECT_EQ(untouched.imageDetail, ImageProperties().imageDetail);
}

}  // namespace
}  // namespace voltools::test
