// libFuzzer target: the console line parser behind the plot, and what
// the plot does with console text: arbitrary bytes as one line, as
// console writes cut at arbitrary places, and as a CSV table read back.
// A value is finite or a gap, a line keeps at most 16 values and a header
// as many names, a completed line holds at most 250 characters, and a
// series never holds more samples than its ring.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plot_model.h"
#include "plot_parser.h"

namespace {

using namespace volmar::debugger;

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t kRing = 64;  // samples kept per series here

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedLine line = ConsoleLineParser().Parse(text);
  Check(line.values.size() <= static_cast<size_t>(kMaxValuesPerLine));
  Check(line.header.size() <= static_cast<size_t>(kMaxValuesPerLine));
  for (const LineValue& v : line.values) Check(!std::isinf(v.value) && v.name.size() <= kMaxNameLength);
  for (const std::string& h : line.header) Check(!h.empty() && h.size() <= kMaxNameLength);

  // The first byte chooses where the writes are cut.
  const size_t cut = size > 0 ? data[0] % 37 + 1 : 1;
  PlotModel model(kRing);
  ConsoleLineAssembler assembler;
  for (size_t at = 1; at < size; at += cut) {
    const std::string_view part = text.substr(at, cut);
    model.ConsoleWrite(part);
    assembler.Write(part, [](std::string_view l) { Check(l.size() <= ConsoleLineAssembler::kMaxColumns); });
  }
  model.Mark(RestartCause::Reset);
  Check(model.SeriesCount() <= kMaxConsoleSeries);
  for (int s = 0; s < model.SeriesCount(); ++s) Check(model.Series(s).samples.Size() <= kRing);

  PlotModel table(kRing);
  std::string error;
  table.ReadCsv(text, error);
  Check(table.SeriesCount() <= kMaxConsoleSeries + kMaxWatchSeries);
  std::vector<PlotPoint> points;
  for (int s = 0; s < table.SeriesCount(); ++s) table.Series(s).samples.Decimate(-1e300, 1e300, 7, points);
  Check(points.size() <= static_cast<size_t>(table.SeriesCount()) * (2 * 7 + 2));
  return 0;
}
