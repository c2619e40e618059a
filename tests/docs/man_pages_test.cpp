// Each program's man page (docs/man/PROGRAM.1) names the same options and
// the same exit statuses as the program's --help, so that neither falls
// behind when an option or a status is added.
//
// What is read as an option:
//   --help    the usage lines (from "usage:" on, those that begin with the
//             program's name or "[") and the option lines (an option at
//             the start of a line indented by one to four blanks; a line
//             "  X = meaning" for the one-character options of kestrelx);
//   man page  the SYNOPSIS lines and the item line after each .TP of
//             OPTIONS.
// What is read as an exit status: a number followed by its meaning, at the
// start of the text or after "status", ":", ",", ";" or ".", in the
// paragraph of --help that begins at "exit status", and in the man page's
// EXIT STATUS section.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::set<std::string>;

std::string Output(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first);
}

bool IsOption(const std::string& word) {
  static const std::regex option("--?[A-Za-z][A-Za-z0-9-]*|[!#-]");
  return std::regex_match(word, option);
}

// The options among the words of `text`, the words split at blanks and at
// the brackets and bars of a synopsis.
Names OptionWords(const std::string& text) {
  Names names;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == '\t' || c == '[' || c == ']' || c == '|' || c == '"' || c == ',') {
      if (IsOption(word)) names.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return names;
}

// The exit statuses named in `text`.
Names Statuses(const std::string& text) {
  std::string flat;
  for (const char c : text) flat += (c == '\n' || c == '\t') ? ' ' : c;
  static const std::regex status("(?:^|[,;:.]|status)\\s*(\\d+)\\s+[a-z(]", std::regex::icase);
  Names found;
  for (std::sregex_iterator it(flat.begin(), flat.end(), status), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

struct Facts {
  Names options;
  Names statuses;
};

Facts FromHelp(const std::string& program, const std::string& help) {
  Facts facts;
  static const std::regex optionLine("^ {1,4}(--?[A-Za-z][A-Za-z0-9-]*)( .*)?$");
  static const std::regex shortOptionLine("^\\s*([!#-]) = .*$");
  bool inUsage = false;
  for (const std::string& line : Lines(help)) {
    std::smatch m;
    std::string rest = Trimmed(line);
    if (rest.rfind("usage:", 0) == 0 || rest.rfind("Usage:", 0) == 0) {
      inUsage = true;
      rest = Trimmed(rest.substr(6));
    } else if (rest.empty()) {
      inUsage = false;
    }
    if (inUsage && (rest.rfind(program + " ", 0) == 0 || rest == program || rest.rfind("[", 0) == 0)) {
      const Names words = OptionWords(rest);
      facts.options.insert(words.begin(), words.end());
    } else if (std::regex_match(line, m, optionLine) || std::regex_match(line, m, shortOptionLine)) {
      facts.options.insert(m[1]);
    }
  }
  std::string lower = help;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const size_t at = lower.find("exit status"); at != std::string::npos) {
    const size_t end = help.find("\n\n", at);
    facts.statuses = Statuses(help.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return facts;
}

// A roff line without its macro and its escapes, as the words it shows.
std::string Shown(const std::string& line) {
  std::string s = line;
  if (!s.empty() && s[0] == '.') {
    const size_t blank = s.find(' ');
    s = blank == std::string::npos ? std::string() : s.substr(blank + 1);
  }
  static const std::regex font("\\\\f[BIRP]");
  s = std::regex_replace(s, font, "");
  for (size_t at; (at = s.find("\\-")) != std::string::npos;) s.replace(at, 2, "-");
  for (size_t at; (at = s.find("\\(dq")) != std::string::npos;) s.replace(at, 4, "\"");
  for (size_t at; (at = s.find("\\(aq")) != std::string::npos;) s.replace(at, 4, "'");
  return s;
}

Facts FromManPage(const std::string& page) {
  Facts facts;
  std::string section;
  std::string statusText;
  bool item = false;
  for (const std::string& line : Lines(page)) {
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      item = false;
      continue;
    }
    if (section == "SYNOPSIS" || (section == "OPTIONS" && item)) {
      const Names words = OptionWords(Shown(line));
      facts.options.insert(words.begin(), words.end());
    }
    item = line == ".TP";
    if (section == "EXIT STATUS") statusText += Shown(line) + "\n";
  }
  facts.statuses = Statuses(statusText);
  return facts;
}

std::string Listed(const Names& names) {
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out.empty() ? " (none)" : out;
}

// What `a` has and `b` lacks.
Names Missing(const Names& a, const Names& b) {
  Names out;
  for (const std::string& n : a)
    if (!b.count(n)) out.insert(n);
  return out;
}

TEST(ManPages, NameTheOptionsAndExitStatusesOfTheirProgramsHelp) {
  const struct {
    const char* program;
    Names manPageOnly;     // options only the man page names
    bool helpHasStatuses;  // false: only the man page has them
  } programs[] = {
      // kestrelx's usage text is the compiler's own, word for word: it names
      // ! # - and neither its own --help nor an exit status.
      {"kestrelx", {"-h", "--help", "--version"}, false},
      {"volide", {}, true},
      {"volsim", {}, true},
      {"volrun", {}, true},
      {"wav2kestrel", {}, true},
      {"kestrel-lsp", {}, true},
      {"kestrel-dap", {}, true},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    const std::filesystem::path page = std::filesystem::path(KIT_SOURCE_DIR) / "docs" / "man" / (std::string(p.program) + ".1");
    ASSERT_TRUE(std::filesystem::is_regular_file(page));
    std::ifstream in(page);
    const Facts man = FromManPage(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string helpText = Output(std::string("'" KIT_BIN_DIR "/") + p.program + "' --help 2>&1");
    const Facts help = FromHelp(p.program, helpText);
    ASSERT_FALSE(help.options.empty()) << helpText;

    EXPECT_EQ(Missing(help.options, man.options), Names()) << "options of --help missing from the man page";
    EXPECT_EQ(Missing(Missing(man.options, help.options), p.manPageOnly), Names())
        << "options of the man page missing from --help";
    if (p.helpHasStatuses) {
      EXPECT_EQ(help.statuses, man.statuses) << "exit statuses: --help" << Listed(help.statuses) << ", man page"
                                             << Listed(man.statuses);
    }
  }
}

// The readers above on texts of the forms they meet, so that a reader that
// finds nothing cannot pass the test by agreeing with itself.
TEST(ManPages, ReadOptionsAndStatusesOfBothForms) {
  const Facts help = FromHelp("prog",
                              "usage: prog [--alpha N] [-b]\n"
                              "            [--gamma FILE] PROG.tkn\n"
                              "       prog --delta\n"
                              "  --alpha N    the alpha (see other --unrelated)\n"
                              "               --not-an-option here\n"
                              "  -b           be brief\n"
                              "  ! = bang\n"
                              "Exit status: 0 done, 1 failed within 5 s; 2 bad arguments.\n");
  EXPECT_EQ(help.options, (Names{"--alpha", "-b", "--gamma", "--delta", "!"}));
  EXPECT_EQ(help.statuses, (Names{"0", "1", "2"}));
  const Facts man = FromManPage(
      ".SH SYNOPSIS\n"
      ".B prog\n"
      ".RB [ \\-\\-alpha\n"
      ".IR n ]\n"
      ".RB [ ! ]\n"
      ".SH OPTIONS\n"
      ".TP\n"
      ".BI \\-\\-alpha \" n\"\n"
      "the alpha, as\n"
      ".B \\-\\-unrelated\n"
      "does.\n"
      ".TP\n"
      ".BR \\-h \", \" \\-\\-help\n"
      "this text.\n"
      ".SH EXIT STATUS\n"
      ".TP\n"
      ".B 0\n"
      "done.\n"
      ".TP\n"
      ".B 3\n"
      "no answer within 5 s.\n"
      ".PP\n"
      "Ctrl-C: 130 (interrupted).\n");
  EXPECT_EQ(man.options, (Names{"--alpha", "!", "-h", "--help"}));
  EXPECT_EQ(man.statuses, (Names{"0", "3", "130"}));
}

}  // namespace
