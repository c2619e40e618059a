// The Edit and Print menus' logic: Find and the replace flow on a scripted
// area, Goto Line's numbers, the print jobs of each command, and where the
// manuals are opened from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>

#include "scratch_folder.h"
#include "edit_commands.h"
#include "help_files.h"

namespace volide {
namespace {

// An area over a string of ASCII text.
class TextArea : public EditArea {
 public:
  explicit TextArea(std::u16string text) : text(std::move(text)) {}

  int SelStart() const override { return start; }
  int SelLength() const override { return length; }
  int TextLength() const override { return static_cast<int>(text.size()); }
  void Select(int s, int l) override { start = s, length = l; }
  // Replaces the selected range and leaves an empty selection just after the inserted text, so a
  // later search starts past it. For example, start 2 and length 3 replaced with "dog" gives start
  // 5 and length 0.
  void ReplaceSelection(const std::u16string& with) override {
    text.replace(static_cast<size_t>(start), static_cast<size_t>(length), with);
    start += static_cast<int>(with.size());
    length = 0;
  }
  // Returns the first start p whose whole match lies inside [from, from + count) and inside the
  // text, or -1. An empty pattern stops the loop at once, so it always gives -1. The short-circuit
  // in the bound test reads text[p + n] only when p + n is less than the length.
  int FindText(const std::u16string& pattern, int from, int count, SearchOptions options) const override {
    const int n = static_cast<int>(pattern.size());
    for (int p = from; n > 0 && p + n <= from + count && p + n <= TextLength(); ++p) {
      bool same = true;
      for (int i = 0; i < n && same; ++i) same = Fold(text[p + i], options) == Fold(pattern[i], options);
      // Whole-word matching needs a non-word character, or the text's edge, on both sides. In "
      // count counter", the match at 1 is bounded, but the one at 7 is not, because 'e' follows
      // it.
      const bool bounded = (p == 0 || !IsWord(text[p - 1])) && (p + n == TextLength() || !IsWord(text[p + n]));
      if (same && (!options.wholeWord || bounded)) return p;
    }
    return -1;
  }
  void ScrollCaretIntoView() override {}

  std::u16string text;
  int start = 0;
  int length = 0;

 private:
  // Only ASCII folds to lower case when case is ignored. Characters above 127 compare exactly.
  static char16_t Fold(char16_t c, SearchOptions o) {
    return o.matchCase || c > 127 ? c : static_cast<char16_t>(std::tolower(c));
  }
  // Letters, digits and '_' below 128 count as word characters. So "count_2" does not hold "count"
  // as a whole word.
  static bool IsWord(char16_t c) { return c < 128 && (std::isalnum(c) || c == '_'); }
};

// Confirm always answers Cancel, and the file dialogs always fail. Messages and errors pile up in
// infos, in order, so tests can count each "not found" report.
class RecordingDialogs : public ShellDialogs {
 public:
  Answer Confirm(const std::string&) override { return Answer::Cancel; }
  void Inform(const std::string& caption, const std::string& text) override { infos.push_back(caption + ": " + text); }
  void ShowError(const std::string& text) override { infos.push_back("error: " + text); }
  bool OpenFile(FileDialog, std::string&, bool&) override { return false; }
  bool SaveFile(FileDialog, std::string&) override { return false; }
  std::vector<std::string> infos;
};

// The fixture is itself the view the flow drives. Every area index maps to the one TextArea. The
// fixture records which area was focused, whether the replace dialog was closed, and how many
// times the flow asked.
class Flow : public ::testing::Test, public FindReplaceView {
 protected:
  EditArea& SearchArea(int) override { return area; }
  void FocusSearchArea(int a) override { focused = a; }
  void CloseReplaceDialog() override { replaceDialogOpen = false; }
  void ShowReplaceAsk() override { ++asks; }

  static SearchRequest Request(const char16_t* find, const char16_t* replace = u"", bool all = false) {
    SearchRequest r;
    r.findText = find;
    r.replaceText = replace;
    r.replaceAllChosen = all;
    return r;
  }
  std::u16string Selected() const {
    return area.text.substr(static_cast<size_t>(area.start), static_cast<size_t>(area.length));
  }

  TextArea area{u""};
  RecordingDialogs dialogs;
  // Declared after dialogs, so the dialogs it is given exist before it.
  FindReplace flow{*this, dialogs};
  int focused = -1;
  // Starts true so a test can see the flow close it.
  bool replaceDialogOpen = true;
  int asks = 0;
};

// These are the texts as RecordingDialogs::Inform joins them, caption then text.
const std::string kFindNotFound = "Find/Rep: Pattern not found.";
const std::string kReplaceNotFound = "Find and Replace: Pattern not found.";

// The occurrence at 0 sits at the caret and is skipped, so both rounds report not found. Each
// not-found puts the selection back at 0 with length 0. The 3 passed to StartFind is the area
// index that later gets focus.
TEST_F(Flow, FindSkipsAnOccurrenceAtTheCaretAndStartsOverAfterNotFound) {
  area.text = u"abc xyz";
  flow.StartFind(3);
  for (int round = 0; round < 2; ++round) {
    flow.FindNext(Request(u"abc"));
    EXPECT_EQ(dialogs.infos, std::vector<std::string>(static_cast<size_t>(round + 1), kFindNotFound));
    EXPECT_EQ(area.start, 0);
    EXPECT_EQ(area.length, 0);
  }
  area.text = u"abc abc";
  flow.FindNext(Request(u"abc"));
  EXPECT_EQ(area.start, 4);
  EXPECT_EQ(Selected(), u"abc");
  EXPECT_EQ(focused, 3);
}

// Matches overlap: each search begins one character after the last start, giving 1, 2 and 3. From
// 4 only a single "a" remains, so the fourth search fails and the selection returns to 0.
TEST_F(Flow, FindNextSearchesFromOneCharacterAfterTheFoundStart) {
  area.text = u"xaaaa";
  flow.StartFind(0);
  const int expected[] = {1, 2, 3};
  for (int at : expected) {
    flow.FindNext(Request(u"aa"));
    EXPECT_EQ(area.start, at);
    EXPECT_EQ(area.length, 2);
  }
  flow.FindNext(Request(u"aa"));
  EXPECT_EQ(dialogs.infos, std::vector<std::string>{kFindNotFound});
  EXPECT_EQ(area.start, 0);
}

TEST_F(Flow, FindNextAfterAnOccurrenceNearTheStartReachesTheEndOfTheText) {
  // Measured from the selection ("e = start + length"), the second search
  // would cover [2, 4) and the third [5, 10), missing both occurrences.
  area.text = u" ab ab" + std::u16string(40, u'.') + u"ab";
  flow.StartFind(0);
  flow.FindNext(Request(u"ab"));
  EXPECT_EQ(area.start, 1);
  flow.FindNext(Request(u"ab"));
  EXPECT_EQ(area.start, 4);
  flow.FindNext(Request(u"ab"));
  // After the hit at 4, the next search must cross the 40 dots to reach the last "ab" at 6 + 40 =
  // 46.
  EXPECT_EQ(area.start, 46);
  EXPECT_TRUE(dialogs.infos.empty());
}

// Unlike FindNext, this search may return an occurrence at the selection itself. From 5 only "bc"
// is left, so nothing is found.
TEST_F(Flow, ReplaceDialogFindStartsAtTheSelection) {
  area.text = u"abc abc";
  flow.StartReplace(0);
  flow.ReplaceDialogFind(Request(u"abc"));
  EXPECT_EQ(area.start, 0);
  EXPECT_EQ(area.length, 3);
  area.Select(5, 0);
  flow.ReplaceDialogFind(Request(u"abc"));
  EXPECT_EQ(dialogs.infos, std::vector<std::string>{kFindNotFound});
}

// With all chosen, the flow stops at the first "cat" (2), closes the replace dialog and asks once,
// changing nothing yet. The ReplaceAll answer then replaces all three with no further question or
// message.
TEST_F(Flow, ReplaceAllAsksAtTheFirstThenReplacesEveryOccurrenceSilently) {
  area.text = u"x cat cat cat";
  area.Select(1, 0);
  flow.StartReplace(0);
  flow.ReplaceFlow(Request(u"cat", u"dog", true));
  EXPECT_FALSE(replaceDialogOpen);
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(area.start, 2);
  EXPECT_EQ(flow.LastFoundPos(), 2);
  EXPECT_EQ(area.text, u"x cat cat cat");
  flow.AskAnswered(ReplaceState::ReplaceAll, Request(u"cat", u"dog"));
  EXPECT_EQ(area.text, u"x dog dog dog");
  EXPECT_EQ(asks, 1);
  EXPECT_TRUE(dialogs.infos.empty());
  EXPECT_EQ(area.start, 0);
  EXPECT_EQ(flow.State(), ReplaceState::ReplaceAll);
}

// Each search resumes after the inserted "aa", so the new a's are never matched again. Otherwise
// the text would keep growing.
TEST_F(Flow, ReplaceAllDoesNotSearchTheTextItInserted) {
  area.text = u"a a";
  flow.StartReplace(0);
  flow.ReplaceFlow(Request(u"a", u"aa", true));
  flow.AskAnswered(ReplaceState::ReplaceAll, Request(u"a", u"aa"));
  EXPECT_EQ(area.text, u"aa aa");
}

// Skip moves on to the next "one" at 8 and asks again. Replacing at 8 shortens the text by 2, so
// the last "one", first at 16, is found at 14. Skipping that one leaves none, which reports not
// found and resets the selection to 0.
TEST_F(Flow, SkipAndReplaceAskAtEachOccurrenceUntilNoneIsLeft) {
  area.text = u"one two one two one";
  flow.StartReplace(0);
  flow.ReplaceFlow(Request(u"one", u"1", true));
  EXPECT_EQ(area.start, 0);
  flow.AskAnswered(ReplaceState::Skip, Request(u"one", u"1"));
  EXPECT_EQ(area.text, u"one two one two one");
  EXPECT_EQ(area.start, 8);
  EXPECT_EQ(asks, 2);
  flow.AskAnswered(ReplaceState::Replace, Request(u"one", u"1"));
  EXPECT_EQ(area.text, u"one two 1 two one");
  EXPECT_EQ(area.start, 14);
  EXPECT_EQ(asks, 3);
  flow.AskAnswered(ReplaceState::Skip, Request(u"one", u"1"));
  EXPECT_EQ(dialogs.infos, std::vector<std::string>{kReplaceNotFound});
  EXPECT_EQ(area.start, 0);
  EXPECT_EQ(area.text, u"one two 1 two one");
}

TEST_F(Flow, CancelEndsTheFlowAndChangesNothing) {
  area.text = u"one one";
  flow.StartReplace(0);
  flow.ReplaceFlow(Request(u"one", u"1", true));
  flow.AskAnswered(ReplaceState::Cancelled, Request(u"one", u"1"));
  EXPECT_EQ(flow.State(), ReplaceState::Cancelled);
  EXPECT_EQ(area.text, u"one one");
  EXPECT_EQ(asks, 1);
  EXPECT_TRUE(dialogs.infos.empty());
}

// Without replace-all, each call replaces the next match directly, with no question, and the
// dialog stays open. With case matched, only "ab" at 3 matches, so the second call finds nothing.
// Ignoring case, two more calls replace "Ab" and "AB".
TEST_F(Flow, ReplaceInTheReplaceDialogReplacesTheNextOccurrenceEachTime) {
  area.text = u"Ab ab AB";
  flow.StartReplace(0);
  SearchRequest r = Request(u"ab", u"x");
  r.options.matchCase = true;
  flow.ReplaceFlow(r);
  EXPECT_EQ(area.text, u"Ab x AB");
  EXPECT_TRUE(replaceDialogOpen);
  EXPECT_EQ(asks, 0);
  flow.ReplaceFlow(r);
  EXPECT_EQ(dialogs.infos, std::vector<std::string>{kReplaceNotFound});
  r.options.matchCase = false;
  flow.ReplaceFlow(r);
  flow.ReplaceFlow(r);
  EXPECT_EQ(area.text, u"x x x");
}

// "counter" and "count_2" are passed over because a word character follows them. "COUNT" at 23
// matches with case ignored. An empty find text reports not found.
TEST_F(Flow, WholeWordsAndAnEmptyFindTextFindNothingPartial) {
  area.text = u" count counter count_2 COUNT";
  flow.StartFind(0);
  SearchRequest r = Request(u"count");
  r.options.wholeWord = true;
  flow.FindNext(r);
  EXPECT_EQ(area.start, 1);
  flow.FindNext(r);
  EXPECT_EQ(area.start, 23);
  flow.FindNext(Request(u""));
  EXPECT_EQ(dialogs.infos, std::vector<std::string>{kFindNotFound});
}

// The expected values show leading blanks skipped and an optional sign read. Parsing stops at the
// first non-digit, and values too large saturate at LONG_MAX or LONG_MIN. A blank between the sign
// and the digits gives 0.
TEST(GotoLine, NumbersCountFromOneAndStayInTheText) {
  const struct {
    const char* text;
    long value;
  } entries[] = {{"12", 12},  {"  +7x", 7},          {"-3", -3},       {"abc", 0},
                 {"", 0},     {" \t42", 42},         {"0009", 9},      {"99999999999999999999", LONG_MAX},
                 {"- 5", 0},  {"-99999999999999999999", LONG_MIN}};
  for (const auto& e : entries) EXPECT_EQ(AtolValue(e.text), e.value) << e.text;

  // The entered 1-based number becomes a 0-based line, clamped to [0, lines - 1]. For example, 11
  // with 10 lines gives 9, and any entry gives 0 when there are 0 or 1 lines.
  const struct {
    long entered;
    int lines, target;
  } targets[] = {{1, 10, 0}, {3, 10, 2}, {10, 10, 9}, {11, 10, 9}, {LONG_MAX, 10, 9},
                 {0, 10, 0}, {-5, 10, 0}, {5, 1, 0},  {5, 0, 0}};
  for (const auto& t : targets) EXPECT_EQ(GotoTargetLine(t.entered, t.lines), t.target) << t.entered;

  // The pre-filled number of the caret's line selects that line.
  EXPECT_EQ(GotoTargetLine(AtolValue(std::to_string(6 + 1)), 10), 6);
  // Line and column are held 0-based and shown plus one.
  EXPECT_EQ(GotoPositionText(true, 0, 0), "Primary File Current Position = Line:1, Column:1");
  EXPECT_EQ(GotoPositionText(false, 41, 6), "Secondary File Current Position = Line:42, Column:7");
}

// Area 0 is the primary file, and text marks which areas hold text. Secondary prints only a
// focused secondary area with text, so focus 0 or -1 prints nothing. All prints the primary file
// and each area with text, every title led by the primary name. Area 5 has no name of its own, so
// its title ends in "?".
TEST(Printing, EachCommandPrintsItsAreasUnderTheirTitles) {
  std::array<std::string, kAreaCount> names;
  names.fill("?");
  names[0] = "/w/prog.bas";
  names[2] = "/w/io.inc";
  std::array<bool, kAreaCount> text{};
  text[2] = text[5] = true;
  using Jobs = std::vector<std::pair<int, std::string>>;
  auto jobs = [&](PrintCommand command, int focused) {
    Jobs out;
    for (const PrintJob& j : PrintJobsFor(command, focused, names, text)) out.emplace_back(j.area, j.title);
    return out;
  };
  EXPECT_EQ(jobs(PrintCommand::Primary, -1), (Jobs{{0, "/w/prog.bas Primary Source File"}}));
  EXPECT_EQ(jobs(PrintCommand::Secondary, 2), (Jobs{{2, "/w/prog.bas Secondary Source File: /w/io.inc"}}));
  EXPECT_EQ(jobs(PrintCommand::Secondary, 0), Jobs{});
  EXPECT_EQ(jobs(PrintCommand::Secondary, -1), Jobs{});
  EXPECT_EQ(jobs(PrintCommand::All, 3), (Jobs{{0, "/w/prog.bas Primary Source File"},
                                              {2, "/w/prog.bas Secondary Source File: /w/io.inc"},
                                              {5, "/w/prog.bas Secondary Source File: ?"}}));
}

// The manual comes from the start folder when it is there, else from the docs folder. When it is
// in neither place, the start-folder path is still returned.
TEST(Manuals, OpenedFromTheStartFolderElseFromTheKitsDocuments) {
  const kit::test::ScratchFolder folder;
  const std::filesystem::path& root = folder.path();
  std::filesystem::create_directories(root / "start");
  std::filesystem::create_directories(root / "docs");
  std::ofstream(root / "start" / "voldevw.pdf") << "%PDF";
  std::ofstream(root / "docs" / "voldevw.pdf") << "%PDF";
  std::ofstream(root / "docs" / "readme.pdf") << "%PDF";
  const std::string start = (root / "start").string(), docs = (root / "docs").string() + "/";
  EXPECT_EQ(ManualPath(start, kVolmarManual, docs), start + "/voldevw.pdf");
  EXPECT_EQ(ManualPath(start, kReleaseNotes, docs), docs + "readme.pdf");
  EXPECT_EQ(ManualPath(start, kToolsManual, docs), start + "/voldevd.pdf");  // nowhere: the desktop says so
  // From a build tree the kit's documents are the manuals the build made.
  EXPECT_TRUE(std::filesystem::is_regular_file(KitDocsDir() + kVolmarManual)) << KitDocsDir();
  // Installed (or a package unpacked anywhere), the manuals are in the
  // package's documentation folder beside the kit folder.
  EXPECT_EQ(InstalledDocsDir("/usr/share/volmar/"), "/usr/share/doc/volmar-kit/");
  // Only a path ending in usr/share/volmar/ maps to the documentation folder. The prefix before it
  // is kept, and any other path gives "".
  EXPECT_EQ(InstalledDocsDir("/tmp/x/usr/share/volmar/"), "/tmp/x/usr/share/doc/volmar-kit/");
  EXPECT_EQ(InstalledDocsDir(""), "");
  EXPECT_EQ(InstalledDocsDir("/usr/share/other/"), "");
}

}  // namespace
}  // namespace volide
