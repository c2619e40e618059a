// The plot's data model: the console line parser with its every form and
// its bad input, the console's working line, the console series, the
// sample ring and its min/max reduction to pixel columns, markers, and
// the CSV tables (export and import round trip, volrun's streaming table),
// the samples' times, and the view (window, pause, zoom, scroll, axes).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "plot_csv.h"
#include "plot_model.h"
#include "plot_parser.h"
#include "plot_viewport.h"
#include "sample_ring.h"

namespace volmar::debugger::test {
namespace {

// A parsed line as text: "ignored", "header a|b", or the values ("name="
// before a named one, "~" for a gap) and "(+n)" for n dropped.
std::string Describe(const ParsedLine& p) {
  if (p.kind == ParsedLine::Kind::Ignored) return "ignored";
  std::string s;
  if (p.kind == ParsedLine::Kind::Header) {
    s = "header ";
    for (size_t i = 0; i < p.header.size(); ++i) s += (i ? "|" : "") + p.header[i];
    return s;
  }
  for (size_t i = 0; i < p.values.size(); ++i) {
    if (i) s += ' ';
    if (!p.values[i].name.empty()) s += p.values[i].name + "=";
    s += std::isnan(p.values[i].value) ? "~" : CsvNumber(p.values[i].value);
  }
  if (p.dropped) s += " (+" + std::to_string(p.dropped) + ")";
  return s;
}

std::string Repeat(const std::string& part, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += part;
  return s;
}

TEST(ConsoleLineParser, ReadsEveryFormOfNumberNameAndHeader) {
  struct Case {
    std::string line;
    std::string parsed;
  };
  const Case cases[] = {
      // Separators: spaces, tabs, commas, any mix.
      {"1 2 3", "1 2 3"},
      {"1,2,3", "1 2 3"},
      {"1\t2\t3", "1 2 3"},
      {" 1 ,\t-2 ,, 3 ", "1 -2 3"},
      // The console's own forms: %ld, %10.7G, and 0x before %lX.
      {"  1.234568E+07      -0.5", "12345680 -0.5"},
      {"1.5E-05 2.5e3 +7 .25 5.", "1.5e-05 2500 7 0.25 5"},
      {"0x1F -0x10 0XfF 0xFFFFFFFE", "31 -16 255 4294967294"},
      // Names.
      {"temp:23.5 hum=40", "temp=23.5 hum=40"},
      {"temp: 23.5, hum= 40", "temp=23.5 hum=40"},
      {"Sum of the cubes: 3025", "cubes=3025"},
      {"x=0x10", "x=16"},
      {"a=1 a=2", "a=1 a=2"},
      // Words on a line with numbers are left out; a word never reads as a number.
      {"x 5 y", "5"},
      {"5V 3 1.2.3 1e5e5 - 4", "3 4"},
      // A line of words only is a header.
      {"  n  n*n  n*n*n", "header n|n*n|n*n*n"},
      {"time, speed, distance", "header time|speed|distance"},
      {"temp: hum:", "header temp|hum"},
      {"12:30 name:abc :5", "header 12:30|name:abc|:5"},
      // Lines without numbers otherwise are ignored.
      {"", "ignored"},
      {" \t, ", "ignored"},
      {"nan -inf", "ignored"},
      // Gaps keep their place.
      {"1 nan 3", "1 ~ 3"},
      {"INF 2 Infinity", "~ 2 ~"},
      {"1e999 -1e999 1e-999 2", "~ ~ ~ 2"},
      {"v=nan w=4", "v=~ w=4"},
  };
  const ConsoleLineParser parser;
  for (const Case& c : cases) EXPECT_EQ(Describe(parser.Parse(c.line)), c.parsed) << '"' << c.line << '"';
}

TEST(ConsoleLineParser, BadInputStaysBounded) {
  const ConsoleLineParser parser;
  // 250 digits is within the double range, 400 is past it.
  const ParsedLine digits250 = parser.Parse(std::string(250, '9'));
  ASSERT_EQ(digits250.kind, ParsedLine::Kind::Numbers);
  EXPECT_DOUBLE_EQ(digits250.values[0].value, 1e250);
  EXPECT_EQ(Describe(parser.Parse(std::string(400, '9'))), "ignored");
  EXPECT_EQ(Describe(parser.Parse("0x" + std::string(300, 'F') + " 1")), "~ 1");
  // 1,000 series on one line: 16 kept, the rest counted.
  const ParsedLine wide = parser.Parse(Repeat("1 ", 1000));
  EXPECT_EQ(wide.values.size(), 16u);
  EXPECT_EQ(wide.dropped, 984);
  const ParsedLine wideHeader = parser.Parse(Repeat("w ", 1000));
  EXPECT_EQ(wideHeader.header.size(), 16u);
  // Names are cut.
  const ParsedLine longName = parser.Parse(std::string(500, 'a') + "=1");
  ASSERT_EQ(longName.values.size(), 1u);
  EXPECT_EQ(longName.values[0].name, std::string(kMaxNameLength, 'a'));
  // Binary garbage: every byte value, in random lines; values are finite or gaps.
  std::mt19937 random(21);
  for (int n = 0; n < 2000; ++n) {
    std::string line(static_cast<size_t>(random() % 300), '\0');
    for (char& c : line) c = static_cast<char>(random() % 256);
    const ParsedLine p = parser.Parse(line);
    EXPECT_LE(p.values.size(), 16u);
    EXPECT_LE(p.header.size(), 16u);
    for (const LineValue& v : p.values) EXPECT_FALSE(std::isinf(v.value));
  }
}

TEST(ConsoleLineAssembler, CompletesLinesAsTheConsoleWindowShowsThem) {
  struct Case {
    std::vector<std::string> writes;
    std::vector<std::string> lines;
    std::string partial;
  };
  const Case cases[] = {
      // A partial line waits for its line end, across writes.
      {{"1", ".5", " 2"}, {}, "1.5 2"},
      {{"1", ".5", " 2", "\r\n"}, {"1.5 2"}, ""},
      // CR goes back to column 0: what follows overwrites the line.
      {{"12", "\r", "3\n"}, {"32"}, " "},
      {{"1 2 3\r\n4 5 6\r\n"}, {"1 2 3", "4 5 6"}, ""},
      // LF alone keeps the column: the next line starts with spaces.
      {{"ab\ncd\n"}, {"ab", "  cd"}, "    "},
      // Of a write, 250 characters are taken.
      {{std::string(300, '7') + "\n"}, {}, std::string(250, '7')},
  };
  for (const Case& c : cases) {
    ConsoleLineAssembler a;
    std::vector<std::string> lines;
    for (const std::string& w : c.writes) a.Write(w, [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(lines, c.lines) << c.writes[0];
    EXPECT_EQ(a.Partial(), c.partial) << c.writes[0];
  }
  // A line never grows past 250 columns, however it is written.
  ConsoleLineAssembler a;
  for (int i = 0; i < 1000; ++i) a.Write("0123456789", [](std::string_view) {});
  EXPECT_EQ(a.Partial().size(), 250u);
}

TEST(ConsoleSeriesReader, NamesSeriesByHeaderNameOrPosition) {
  ConsoleSeriesReader r;
  std::vector<ConsoleRow> rows;
  auto feed = [&](const std::string& text) { r.Write(text, [&](const ConsoleRow& row) { rows.push_back(row); }); };
  feed("Damped oscillation\r\n");      // a header of two words
  feed("1 2 3\r\n");                   // Damped, oscillation, value 3
  feed("t:4 5\r\n");                   // t, and position 2 of the header
  feed("no numbers here at all\r\n");  // a new header
  feed("6\r\n");
  feed("7");  // waits for its line end
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> names;
  for (int s = 0; s < r.SeriesCount(); ++s) names.push_back(r.SeriesName(s));
  EXPECT_EQ(names, (std::vector<std::string>{"Damped", "oscillation", "value 3", "t", "no"}));
  EXPECT_EQ(rows[0].line, 1);
  EXPECT_TRUE(rows[0].newSeries);
  EXPECT_EQ(rows[1].cells, (std::vector<std::pair<int, double>>{{3, 4.0}, {1, 5.0}}));
  EXPECT_TRUE(rows[1].newSeries);
  EXPECT_EQ(rows[2].line, 3);
  EXPECT_EQ(rows[2].cells, (std::vector<std::pair<int, double>>{{4, 6.0}}));
  EXPECT_EQ(r.Dropped(), 0);
}

TEST(ConsoleSeriesReader, KeepsSixteenSeriesAndCountsTheRest) {
  ConsoleSeriesReader r;
  int rows = 0;
  for (int i = 0; i < 20; ++i) r.Line("s" + std::to_string(i) + "=1", [&](const ConsoleRow&) { ++rows; });
  r.Line(Repeat("2 ", 20), [&](const ConsoleRow&) { ++rows; });  // 16 kept by the line, all 16 new names refused
  EXPECT_EQ(r.SeriesCount(), 16);
  EXPECT_EQ(rows, 21);
  EXPECT_EQ(r.Dropped(), 4 + 4 + 16);
  r.ForgetSeries();
  EXPECT_EQ(r.SeriesCount(), 0);
  EXPECT_EQ(r.Dropped(), 0);
  EXPECT_EQ(r.Lines(), 21);
}

TEST(SampleRing, KeepsTheNewestSamplesWithRisingX) {
  SampleRing ring(5);
  EXPECT_TRUE(ring.Push(1, 10));
  EXPECT_FALSE(ring.Push(1, 11));  // x must rise
  EXPECT_FALSE(ring.Push(0.5, 11));
  EXPECT_FALSE(ring.Push(2, NAN));
  EXPECT_FALSE(ring.Push(INFINITY, 1));
  for (int x = 2; x <= 8; ++x) EXPECT_TRUE(ring.Push(x, x * 10));
  ASSERT_EQ(ring.Size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ring.X(i), 4.0 + static_cast<double>(i));
    EXPECT_EQ(ring.Y(i), 40.0 + 10.0 * static_cast<double>(i));
  }
  EXPECT_EQ(ring.LowerBound(3), 0u);
  EXPECT_EQ(ring.LowerBound(6), 2u);
  EXPECT_EQ(ring.LowerBound(6.5), 3u);
  EXPECT_EQ(ring.LowerBound(9), 5u);
  ring.Clear();
  EXPECT_TRUE(ring.Empty());
  EXPECT_TRUE(ring.Push(1, 1));
  // The most a ring keeps is a million samples, whatever is asked.
  EXPECT_EQ(SampleRing(5000000).Capacity(), SampleRing::kMaxSamples);
}

// Brute force: the smallest and largest y of each column.
struct Column {
  double low = INFINITY, high = -INFINITY;
  int count = 0;
};
std::vector<Column> Columns(const SampleRing& ring, double x0, double x1, int columns) {
  std::vector<Column> out(static_cast<size_t>(columns));
  for (size_t i = 0; i < ring.Size(); ++i) {
    const double x = ring.X(i);
    if (x < x0 || x > x1) continue;
    const int c = std::min(columns - 1, static_cast<int>((x - x0) * (columns / (x1 - x0))));
    Column& col = out[static_cast<size_t>(c)];
    col.low = std::min(col.low, ring.Y(i));
    col.high = std::max(col.high, ring.Y(i));
    ++col.count;
  }
  return out;
}

TEST(SampleRing, DecimationKeepsEachColumnsSmallestAndLargest) {
  struct Case {
    size_t capacity;
    int samples;  // pushed; a wrapped ring when more than capacity
    double x0, x1;
    int columns;
  };
  const Case cases[] = {
      {1000000, 1000000, 1, 1000000, 1000},  // the whole history of a full series
      {1000, 5000, 4200, 4800, 70},          // a wrapped ring, a view inside it
      {100, 100, 1, 100, 400},               // more columns than samples
  };
  for (const Case& c : cases) {
    SampleRing ring(c.capacity);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    for (int i = 1; i <= c.samples; ++i) ring.Push(i, std::sin(i / 50.0) + 0.1 * noise(random));
    std::vector<PlotPoint> out;
    ring.Decimate(c.x0, c.x1, c.columns, out);
    const std::vector<Column> want = Columns(ring, c.x0, c.x1, c.columns);
    std::vector<Column> got(want.size());
    size_t inside = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (i > 0) {
        ASSERT_LT(out[i - 1].x, out[i].x) << "points in x order";
      }
      if (out[i].x < c.x0 || out[i].x > c.x1) continue;  // the edge points
      ++inside;
      const int col = std::min(c.columns - 1, static_cast<int>((out[i].x - c.x0) * (c.columns / (c.x1 - c.x0))));
      Column& g = got[static_cast<size_t>(col)];
      g.low = std::min(g.low, out[i].y);
      g.high = std::max(g.high, out[i].y);
      ++g.count;
    }
    for (size_t col = 0; col < want.size(); ++col) {
      EXPECT_EQ(got[col].low, want[col].low) << c.samples << " column " << col;
      EXPECT_EQ(got[col].high, want[col].high) << c.samples << " column " << col;
      EXPECT_LE(got[col].count, std::min(2, want[col].count));
    }
    EXPECT_LE(inside, 2u * static_cast<size_t>(c.columns));
  }
}

TEST(SampleRing, AOneSampleSpikeIsNeverLost) {
  SampleRing ring;
  for (int i = 1; i <= 1000000; ++i) ring.Push(i, i == 654321 ? 1e6 : (i == 123457 ? -1e6 : 0.0));
  for (int columns : {1, 3, 999, 1000}) {
    std::vector<PlotPoint> out;
    ring.Decimate(1, 1000000, columns, out);
    bool high = false, low = false;
    for (const PlotPoint& p : out) {
      high = high || (p.x == 654321 && p.y == 1e6);
      low = low || (p.x == 123457 && p.y == -1e6);
    }
    EXPECT_TRUE(high && low) << columns << " columns";
  }
  // The view's edges: the samples just outside it come along.
  std::vector<PlotPoint> out;
  ring.Decimate(100.5, 200.5, 500, out);
  ASSERT_EQ(out.size(), 102u);
  EXPECT_EQ(out.front().x, 100);
  EXPECT_EQ(out.back().x, 201);
}

TEST(PlotModel, FeedsConsoleAndWatchSeriesWithMarkersKeptAcrossRestarts) {
  PlotModel m;
  m.ConsoleWrite("a b\r\n1 2\r\n3 4\r\n-0.0");
  m.Mark(RestartCause::Reset);  // the line cut short by the reset is dropped
  m.AddWatchSample({5, {{"COUNT", 1}, {"LEVEL", 2.5}}});
  m.AddWatchSample({6, {{"COUNT", 2}, {"LEVEL", -1}}});
  m.Mark(RestartCause::Download);
  m.ConsoleWrite("5 6\r\n");
  ASSERT_EQ(m.SeriesCount(), 4);
  const int a = m.FindSeries(PlotSource::Console, "a");
  const int count = m.FindSeries(PlotSource::Watch, "COUNT");
  ASSERT_GE(a, 0);
  ASSERT_GE(count, 0);
  EXPECT_EQ(m.FindSeries(PlotSource::Watch, "a"), -1);
  EXPECT_EQ(m.Series(a).samples.Size(), 3u);
  EXPECT_EQ(m.Series(a).samples.X(2), 3.0);
  EXPECT_EQ(m.Series(a).samples.Y(2), 5.0);
  EXPECT_EQ(m.Series(count).samples.X(1), 6.0);
  ASSERT_EQ(m.Markers().size(), 2u);
  EXPECT_EQ(m.Markers()[0].consoleX, 2.5);
  EXPECT_EQ(m.Markers()[0].watchX, 0.5);
  EXPECT_EQ(m.Markers()[1].consoleX, 2.5);
  EXPECT_EQ(m.Markers()[1].watchX, 6.5);
  EXPECT_EQ(m.Markers()[1].cause, RestartCause::Download);
  double first = 0, last = 0;
  ASSERT_TRUE(m.XRange(PlotSource::Watch, first, last));
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 6);
  EXPECT_EQ(m.SampleCount(), 3 + 3 + 2 + 2);
  // Clear forgets samples and series; the header and the line count go on.
  const std::uint64_t revision = m.Revision();
  m.Clear();
  EXPECT_GT(m.Revision(), revision);
  EXPECT_EQ(m.SeriesCount(), 0);
  EXPECT_TRUE(m.Markers().empty());
  m.ConsoleWrite("7 8\r\n");
  ASSERT_EQ(m.FindSeries(PlotSource::Console, "b"), 1);
  EXPECT_EQ(m.Series(1).samples.X(0), 4.0);
}

TEST(PlotModel, CountsWhatItDrops) {
  PlotModel m;
  for (int i = 0; i < 20; ++i) m.AddWatchSample({i + 1, {{"V" + std::to_string(i), 1.0}}});
  // A console line of 1,000 numbers: the console keeps 250 columns of it
  // (125 numbers), the plot 16 of those.
  for (int i = 0; i < 1000; ++i) m.ConsoleWrite("1 ");
  m.ConsoleWrite("\r\n");
  EXPECT_EQ(m.SeriesCount(), 16 + 16);
  EXPECT_EQ(m.Dropped(), 4 + 109);
  for (int i = 0; i < 2 * static_cast<int>(PlotModel::kMaxMarkers); ++i) m.Mark(RestartCause::Reset);
  EXPECT_EQ(m.Markers().size(), PlotModel::kMaxMarkers);
}

TEST(PlotCsv, ExportReadsBackToTheSameSamples) {
  PlotModel m(50);  // a small ring, so that old samples have left
  m.ConsoleWrite("speed, load\r\n");
  for (int i = 0; i < 80; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%.17g %s\r\n", std::sin(i) * 1e-300 * (i % 3 == 0 ? 1e300 : 1),
                  i % 4 == 0 ? "nan" : std::to_string(i * 0.1).c_str());
    m.ConsoleWrite(line);
  }
  m.AddWatchSample({3, {{"A,\"B\"", 0.1}, {"C", -2.5e7}}});
  m.AddWatchSample({9, {{"C", 123456789.123}}});
  const std::string csv = m.Csv(',', -INFINITY, INFINITY);
  PlotModel back;
  std::string error;
  ASSERT_TRUE(back.ReadCsv(csv, error)) << error;
  ASSERT_EQ(back.SeriesCount(), m.SeriesCount());
  for (int s = 0; s < m.SeriesCount(); ++s) {
    const PlotSeries& a = m.Series(s);
    const int t = back.FindSeries(a.source, a.name);
    ASSERT_GE(t, 0) << a.name;
    const SampleRing& b = back.Series(t).samples;
    ASSERT_EQ(b.Size(), a.samples.Size()) << a.name;
    for (size_t i = 0; i < b.Size(); ++i) {
      EXPECT_EQ(b.X(i), a.samples.X(i)) << a.name;
      EXPECT_EQ(b.Y(i), a.samples.Y(i)) << a.name;
    }
  }
  EXPECT_EQ(back.Csv(',', -INFINITY, INFINITY), csv);
  // The watch table, as a spreadsheet sees it.
  EXPECT_EQ(m.Csv(PlotSource::Watch, ',', -INFINITY, INFINITY),
            "step,\"A,\"\"B\"\"\",C\n3,0.1,-25000000\n9,,123456789.123\n");
  // A range, tab-separated (the copy of a view).
  EXPECT_EQ(m.Csv(PlotSource::Console, '\t', 78, 79),
            "line\tspeed\tload\n78\t" + CsvNumber(std::sin(77) * 1e-300) + "\t" + CsvNumber(7.7) + "\n79\t" +
                CsvNumber(std::sin(78) * 1e-300 * 1e300) + "\t" + CsvNumber(7.8) + "\n");
  // The console goes on after the rows read.
  back.ConsoleWrite("1 2\n");
  EXPECT_EQ(back.LastX(PlotSource::Console), 81.0);
}

TEST(PlotCsv, ReadingRefusesWhatIsNoTable) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1,2\n", "line 1: a row before its header row"},
      {"line,a\n1,2\n\n3,4\n", "line 4: a row before its header row"},
      {"line,a\nx,2\n", "line 2: the first cell is not a number"},
      {"step,a\n1,2,3\n", "line 2: more cells than the header row names"},
      {"line,a\n1,abc\n", "line 2: a cell is not a number"},
  };
  for (const Case& c : cases) {
    PlotModel m;
    std::string error;
    EXPECT_FALSE(m.ReadCsv(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(PlotCsv, ConsoleStreamWritesAHeaderRowAndARowPerLineWithNumbers) {
  ConsoleCsvStream stream;
  std::string csv;
  // A partial line waits; a line that brings a series repeats the header row.
  for (const char* text :
       {"t  x  envelope\r\n", "0  1", ".5  1.5\r\n", "1  -0.25  1.25\r\n", "peak=0x10\r\n", "2 3\r\n", "4"})
    csv += stream.Write(text);
  EXPECT_EQ(csv,
            "line,t,x,envelope\n"
            "1,0,1.5,1.5\n"
            "2,1,-0.25,1.25\n"
            "line,t,x,envelope,peak\n"
            "3,,,,16\n"
            "4,2,3,,\n");
  // Settled, one table: one header row, the later series' cells empty in
  // the earlier rows.
  std::istringstream streamed(csv);
  std::ostringstream settled;
  EXPECT_EQ(stream.HeaderRows(), 2);
  ASSERT_TRUE(stream.Settle(streamed, settled));
  EXPECT_EQ(settled.str(),
            "line,t,x,envelope,peak\n"
            "1,0,1.5,1.5,\n"
            "2,1,-0.25,1.25,\n"
            "3,,,,16\n"
            "4,2,3,,\n");
}

// volrun's table has the time each line arrived, seconds since the run
// began, as the second column.
TEST(PlotCsv, ATimedStreamHasTheTimeColumnAndSettlesToOneHeader) {
  ConsoleCsvStream stream(true);
  std::string csv = stream.Write("a\r\n1\r\n", 0.25);
  csv += stream.Write("2 ", 1.5);
  csv += stream.Write("b=3\r\n", 2.125);
  EXPECT_EQ(csv,
            "line,time (s),a\n"
            "1,0.25,1\n"
            "line,time (s),a,b\n"
            "2,2.125,2,3\n");
  std::istringstream streamed(csv);
  std::ostringstream settled;
  ASSERT_TRUE(stream.Settle(streamed, settled));
  EXPECT_EQ(settled.str(),
            "line,time (s),a,b\n"
            "1,0.25,1,\n"
            "2,2.125,2,3\n");
  // Read back, the times are the model's.
  PlotModel m;
  std::string error;
  ASSERT_TRUE(m.ReadCsv(settled.str(), error)) << error;
  EXPECT_EQ(m.TimeAt(PlotSource::Console, 2), 2.125);
  EXPECT_EQ(m.SeriesCount(), 2);
  // Text that no stream wrote is not settled.
  std::istringstream foreign("1,2,3,4,5,6\n");
  std::ostringstream out;
  EXPECT_FALSE(stream.Settle(foreign, out));
}

// Each line and step keeps the time it arrived; any x has a time: its
// own, in proportion between two, the nearest one outside them.  The
// times travel with the CSV tables.
TEST(PlotModel, KeepsTheTimesOfLinesAndStepsAndTheirCsvColumn) {
  PlotModel m;
  EXPECT_TRUE(std::isnan(m.TimeAt(PlotSource::Console, 1)));
  m.ConsoleWrite("v\r\n1\r\n", 0.5);
  m.ConsoleWrite("2\r\n3\r\n", 1.5);  // two lines at once: one time
  m.ConsoleWrite("4\r\n", 3.5);
  m.ConsoleWrite("5\r\n");  // no time known
  m.AddWatchSample({10, {{"N", 1}}}, 2.0);
  m.AddWatchSample({12, {{"N", 2}}}, 4.0);
  struct Case {
    PlotSource source;
    double x, seconds;
  };
  for (const Case& c :
       {Case{PlotSource::Console, 1, 0.5}, Case{PlotSource::Console, 3, 1.5}, Case{PlotSource::Console, 3.5, 2.5},
        Case{PlotSource::Console, 0.5, 0.5}, Case{PlotSource::Console, 9, 3.5}, Case{PlotSource::Watch, 11, 3.0}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(m.TimeAt(c.source, c.x), c.seconds);
  }
  EXPECT_EQ(m.Csv(PlotSource::Console, ',', -INFINITY, INFINITY),
            "line,time (s),v\n1,0.5,1\n2,1.5,2\n3,1.5,3\n4,3.5,4\n5,,5\n");
  EXPECT_EQ(m.Csv(PlotSource::Watch, ',', 11, 12), "step,time (s),N\n12,4,2\n");
  PlotModel back;
  std::string error;
  ASSERT_TRUE(back.ReadCsv(m.Csv(',', -INFINITY, INFINITY), error)) << error;
  EXPECT_EQ(back.Csv(',', -INFINITY, INFINITY), m.Csv(',', -INFINITY, INFINITY));
  EXPECT_FALSE(back.ReadCsv("line,time (s),v\n1,soon,2\n", error));
  EXPECT_EQ(error, "line 2: the time is not a number");
  m.Clear();
  EXPECT_FALSE(m.HasTimes(PlotSource::Console));
  EXPECT_FALSE(m.HasTimes(PlotSource::Watch));
}

// The view without a window: 1,000 console lines and 300 steps.
class PlotViewportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.ConsoleWrite("a b\r\n");
    Lines(1000);
    for (int step = 1; step <= 300; ++step) m_.AddWatchSample({step, {{"N", step / 10.0}}});
  }
  void Lines(int count) {
    for (int i = 0; i < count; ++i) m_.ConsoleWrite("1 2\r\n");
  }
  std::pair<double, double> Bottom() {
    v_.Place(m_);
    return v_.Bottom().shown;
  }
  PlotModel m_;
  PlotViewport v_;
};

TEST_F(PlotViewportTest, LiveTheWindowFollowsTheNewestSamples) {
  EXPECT_EQ(Bottom(), std::make_pair(500.5, 1000.5));
  EXPECT_EQ(v_.SetWindow(10), PlotViewport::kMinWindow);
  EXPECT_EQ(v_.SetWindow(200000), PlotViewport::kMaxWindow);
  v_.SetWindow(2000);
  EXPECT_EQ(Bottom(), std::make_pair(0.5, 2000.5));  // filled from the first line
  v_.SetWindow(500);
  v_.Zoom(1, m_);
  EXPECT_EQ(v_.Window(), 250);
  v_.Zoom(-1, m_);
  Lines(10);
  EXPECT_EQ(Bottom(), std::make_pair(510.5, 1010.5));
  // Both sources: the steps on the top axis; the watch alone, at the bottom.
  v_.SetSources(PlotSources::Both);
  v_.Place(m_);
  EXPECT_TRUE(v_.Top().used);
  EXPECT_EQ(v_.Top().shown, std::make_pair(0.5, 500.5));
  EXPECT_EQ(&v_.AxisOf(PlotSource::Watch), &v_.Top());
  v_.SetXY(true);
  v_.Place(m_);
  EXPECT_FALSE(v_.Top().used);
  v_.SetXY(false);
  v_.SetSources(PlotSources::Watch);
  v_.Place(m_);
  EXPECT_EQ(v_.Bottom().source, PlotSource::Watch);
  EXPECT_FALSE(v_.SourceShown(PlotSource::Console));
}

TEST_F(PlotViewportTest, PausedTheViewStaysAndScrollsAndZoomsOverTheHistory) {
  m_.Mark(RestartCause::Reset);
  v_.SetPaused(true, m_);
  Lines(100);
  m_.Mark(RestartCause::Download);
  EXPECT_EQ(Bottom(), std::make_pair(500.5, 1000.5));
  EXPECT_EQ(v_.MarkerCount(m_), 1u);              // the one there was when the pause began
  EXPECT_EQ(v_.LastDrawnX(v_.Bottom()), 1000.0);  // drawn up to the pause
  PlotViewport::Scroll bar;
  ASSERT_TRUE(v_.ScrollRange(m_, bar));
  EXPECT_EQ(bar.low, 500);  // the first line's view ends at line 500
  EXPECT_EQ(bar.high, 1000);
  EXPECT_EQ(bar.value, 1000);
  v_.ScrollTo(bar.low, m_);
  EXPECT_EQ(Bottom(), std::make_pair(0.5, 500.5));
  for (int i = 0; i < 3; ++i) v_.Zoom(-1, m_);
  EXPECT_EQ(Bottom(), std::make_pair(0.5, 1000.5));  // the whole history, not more
  v_.Zoom(1, m_);
  EXPECT_EQ(Bottom().second - Bottom().first, 500.0);
  for (int i = 0; i < 10; ++i) v_.Zoom(1, m_);
  EXPECT_EQ(v_.Span(), PlotViewport::kMinSpan);
  EXPECT_EQ(v_.Window(), 500);  // the live window is not the zoom
  v_.SetPaused(false, m_);
  EXPECT_EQ(Bottom(), std::make_pair(600.5, 1100.5));
  EXPECT_EQ(v_.MarkerCount(m_), 2u);
  EXPECT_FALSE(v_.ScrollRange(m_, bar));
}

}  // namespace
}  // namespace volmar::debugger::test
