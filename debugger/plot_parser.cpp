// The console line parser, the console's working line and the console
// series: see plot_parser.h for the rules.
#include "plot_parser.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

namespace volmar::debugger {

namespace {

// Space, comma, every control character (tab included) and DEL separate fields; any other byte,
// non-ASCII too, belongs to a field.
bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || c == ',' || u < 0x20 || u == 0x7F;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII case folding only; bytes outside A-Z are compared unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Decimal digits with an optional fraction and exponent, the whole text:
// D+ ['.' D*] | '.' D+, then [e|E [sign] D+].
bool IsDecimal(std::string_view t) {
  size_t i = 0, digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t start = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    // An exponent mark without digits, as in "1e" or "1e+", makes the text not a number.
    if (i == start) return false;
  }
  return i == t.size();
}

// The value of an unsigned number text; false when it is past the double
// range (too large, or too small to be told from zero).
bool Convert(std::string_view t, std::chars_format format, double& value) {
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, format);
  // The end-pointer check refuses text from_chars does not consume in full, and isfinite refuses
  // an infinite result; out-of-range errors also land here.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A name as the series gets it: at most kMaxNameLength bytes.
std::string NameOf(std::string_view text) { return std::string(text.substr(0, kMaxNameLength)); }

// One field of a line as the parser sorts it.
struct Field {
  enum class Kind { Word, Value, NamedValue, NameOnly };
  Kind kind = Kind::Word;
  std::string_view name;  // NamedValue, NameOnly
  double value = 0;       // Value, NamedValue (NaN: a gap)
};

Field ReadField(std::string_view text) {
  Field f;
  double v = 0;
  switch (ReadConsoleNumber(text, v)) {
    case FieldKind::Number:
      f.kind = Field::Kind::Value;
      f.value = v;
      return f;
    case FieldKind::Gap:
      f.kind = Field::Kind::Value;
      f.value = kNaN;
      return f;
    case FieldKind::Word:
      break;
  }
  const size_t mark = text.find_first_of(":=");
  // Only the first ':' or '=' splits the field, and a field starting with one stays a word.
  if (mark == std::string_view::npos || mark == 0) return f;
  const std::string_view name = text.substr(0, mark), rest = text.substr(mark + 1);
  double ignored = 0;
  // The name must not read as a number, so "12:30" and "1=2" stay words.
  if (ReadConsoleNumber(name, ignored) != FieldKind::Word) return f;  // "12:30" is a word
  f.name = name;
  // "temp:" names the next field; "temp:21.5" or "temp=21.5" is a named value, "temp=nan" a named
  // gap.
  if (rest.empty()) {
    f.kind = Field::Kind::NameOnly;
    return f;
  }
  switch (ReadConsoleNumber(rest, v)) {
    case FieldKind::Number:
      f.kind = Field::Kind::NamedValue;
      f.value = v;
      break;
    case FieldKind::Gap:
      f.kind = Field::Kind::NamedValue;
      f.value = kNaN;
      break;
    case FieldKind::Word:
      // A value that is not a number makes the whole field a word, as "mode=fast"; the parser then
      // keeps the full field text as the word.
      f.name = {};
      break;
  }
  return f;
}

}  // namespace

FieldKind ReadConsoleNumber(std::string_view field, double& value) {
  std::string_view t = field;
  bool negative = false;
  // The sign is taken off first, so "-inf", "+nan" and "-0x10" (-16) read like their unsigned
  // forms, negated.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Any letter case of nan, inf or infinity is a gap, not a word.
  if (EqualsIgnoringCase(t, "nan") || EqualsIgnoringCase(t, "inf") || EqualsIgnoringCase(t, "infinity"))
    return FieldKind::Gap;
  double v = 0;
  // "0x" alone is too short for this branch and then fails as a decimal, so it is a word.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    const std::string_view digits = t.substr(2);
    for (char c : digits)
      if (!IsHexDigit(c)) return FieldKind::Word;
    // A hex or decimal text past the double range is a gap rather than a word.
    if (!Convert(digits, std::chars_format::hex, v)) return FieldKind::Gap;
  } else {
    if (!IsDecimal(t)) return FieldKind::Word;
    if (!Convert(t, std::chars_format::general, v)) return FieldKind::Gap;
  }
  value = negative ? -v : v;
  return FieldKind::Number;
}

std::string DefaultSeriesName(int position) { return "value " + std::to_string(position + 1); }

ParsedLine ConsoleLineParser::Parse(std::string_view line) const {
  ParsedLine out;
  std::vector<std::string_view> words;
  bool numbers = false, gaps = false;
  // The name applies only to the very next field; any field in between clears it.
  std::string_view pendingName;  // "name:" waiting for the next field
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    // Reached only at the end of the line, after trailing separators.
    if (i == start) break;
    const Field f = ReadField(line.substr(start, i - start));
    std::string_view name = pendingName;
    pendingName = {};
    switch (f.kind) {
      case Field::Kind::Word:
        words.push_back(line.substr(start, i - start));
        continue;
      case Field::Kind::NameOnly:
        pendingName = f.name;
        // A bare name is also kept as a word, so a line such as "a: b:" can still be a header.
        words.push_back(f.name);
        continue;
      case Field::Kind::NamedValue:
        name = f.name;
        break;
      case Field::Kind::Value:
        break;
    }
    // Values and gaps are both kept in position, so a gap holds its place for the header names.
    if (std::isnan(f.value))
      gaps = true;
    else
      numbers = true;
    // Past kMaxValuesPerLine values, gaps included, the rest are only counted.
    if (out.values.size() >= static_cast<size_t>(kMaxValuesPerLine)) {
      ++out.dropped;
      continue;
    }
    out.values.push_back(LineValue{NameOf(name), f.value});
  }
  // One number makes the whole line a numbers line and its words are ignored; a line of gaps only,
  // or of nothing, is ignored; any other line with words becomes the header, at most
  // kMaxValuesPerLine names.
  if (numbers) {
    out.kind = ParsedLine::Kind::Numbers;
    return out;
  }
  out.values.clear();
  out.dropped = 0;
  if (gaps || words.empty()) return out;  // ignored
  out.kind = ParsedLine::Kind::Header;
  for (size_t w = 0; w < words.size() && w < static_cast<size_t>(kMaxValuesPerLine); ++w)
    out.header.push_back(NameOf(words[w]));
  return out;
}

// ---- the working line -------------------------------------------------------------------

void ConsoleLineAssembler::Write(std::string_view text, const LineHandler& onLine) {
  // At most kMaxWrite bytes of one call are used; the rest of the text is ignored.
  const size_t count = text.size() < kMaxWrite ? text.size() : kMaxWrite;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c == '\r') {
      // A carriage return moves the column to 0 so later characters overwrite the line, as on a
      // terminal.
      column_ = 0;
    } else if (c == '\n') {
      onLine(working_);
      // A line feed keeps the column: the new working line starts with that many spaces, so
      // "ab\ncd" emits "ab" and goes on as "  cd".
      working_.assign(column_, ' ');
    } else if (column_ < kMaxColumns) {
      if (working_.size() <= column_) working_.resize(column_ + 1, ' ');
      working_[column_] = c;
      ++column_;
    }
  }
  assert(working_.size() <= kMaxColumns);
}

void ConsoleLineAssembler::Clear() {
  working_.clear();
  column_ = 0;
}

// ---- console series -----------------------------------------------------------------------

void ConsoleSeriesReader::Write(std::string_view text, const RowHandler& onRow) {
  assembler_.Write(text, [&](std::string_view line) { Line(line, onRow); });
}

int ConsoleSeriesReader::SeriesOf(const std::string& name) {
  for (size_t s = 0; s < names_.size(); ++s)
    if (names_[s] == name) return static_cast<int>(s);
  // Past kMaxConsoleSeries a new name gets -1; names already known still map.
  if (names_.size() >= static_cast<size_t>(kMaxConsoleSeries)) return -1;
  names_.push_back(name);
  return static_cast<int>(names_.size()) - 1;
}

void ConsoleSeriesReader::Line(std::string_view line, const RowHandler& onRow) {
  ParsedLine parsed = parser_.Parse(line);
  if (parsed.kind == ParsedLine::Kind::Header) {
    header_ = std::move(parsed.header);
    return;
  }
  if (parsed.kind != ParsedLine::Kind::Numbers) return;
  dropped_ += parsed.dropped;
  ConsoleRow row;
  // Only numbers lines are counted, so a row's number counts the console lines with numbers, from
  // 1.
  row.line = ++lines_;
  const int known = SeriesCount();
  for (size_t p = 0; p < parsed.values.size(); ++p) {
    const LineValue& v = parsed.values[p];
    // A gap adds no cell but keeps its position, so later values still take the right header
    // names.
    if (std::isnan(v.value)) continue;
    // An explicit name wins, then the header word at the same position, then "value N" for
    // position N-1: under the header "time volts" the line "1 2 3" gives time, volts and value 3.
    const std::string name = !v.name.empty()      ? v.name
                             : p < header_.size() ? header_[p]
                                                  : DefaultSeriesName(static_cast<int>(p));
    const int s = SeriesOf(name);
    if (s < 0) {
      ++dropped_;
      continue;
    }
    bool again = false;  // "a=1 a=2": the first value of a series on a line counts
    for (const auto& cell : row.cells) again = again || cell.first == s;
    if (!again) row.cells.emplace_back(s, v.value);
  }
  // True when this line brought a name not seen before; ConsoleCsvStream writes a new header row
  // then.
  row.newSeries = SeriesCount() != known;
  onRow(row);
}

// Unlike Clear, this keeps the header, the partial line and the line count, so line numbering goes
// on.
void ConsoleSeriesReader::ForgetSeries() {
  names_.clear();
  dropped_ = 0;
}

void ConsoleSeriesReader::Clear() {
  assembler_.Clear();
  header_.clear();
  names_.clear();
  dropped_ = 0;
  lines_ = 0;
}

}  // namespace volmar::debugger
