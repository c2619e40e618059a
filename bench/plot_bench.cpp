// The plot's speed.  Run on the offscreen platform by "make bench".
//  1. Reducing a series of 1,000,000 samples to a view 1,000 pixel
//     columns wide (min/max per column): budget 10 ms.
//  2. A program printing 2,000 lines a second of three numbers, through
//     the debugger window's path for console text (the console window's
//     terminal and the plot pane, each number and character its own write
//     as the engine makes them), with a 10,000-point window: the pane's
//     cost per frame (drawing the model and painting the chart) must
//     allow 30 frames a second, and the console window and the pane
//     together must keep up with the program (less than a second of work
//     per second of output, frames included).
#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console_widgets.h"
#include "user_dialogs.h"
#include "plot_pane.h"
#include "sample_ring.h"
#include "bench_report.h"

namespace {

using volmar::debugger::PlotPoint;
using volmar::debugger::SampleRing;
using volmar::debugger::ui::ConsoleEdit;
using volmar::debugger::ui::PlotPane;

constexpr double kDecimateBudgetMs = 10;
constexpr double kFrameBudgetMs = 1000.0 / 30;
constexpr int kLinesPerSecond = 2000;
constexpr int kSeconds = 10;
constexpr int kFramesPerSecond = 30;
constexpr int kWindow = 10000;

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

struct Stats {
  double median, worst, mean;
};
Stats Of(std::vector<double> v) {
  double sum = 0;
  for (double x : v) sum += x;
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back(), sum / static_cast<double>(v.size())};
}

bool Decimation() {
  bool ok = true;
  for (const char* shape : {"full ring", "wrapped ring"}) {
    SampleRing ring;
    const int pushes = shape[0] == 'f' ? 1000000 : 1500000;
    for (int i = 1; i <= pushes; ++i) ring.Push(i, std::sin(i * 0.001) * 100 + (i % 977 == 0 ? 500 : 0));
    std::vector<PlotPoint> out;
    std::vector<double> times;
    for (int run = 0; run < 25; ++run) {
      out.clear();
      QElapsedTimer t;
      t.start();
      ring.Decimate(ring.X(0), ring.X(ring.Size() - 1), 1000, out);
      times.push_back(Ms(t));
    }
    const Stats s = Of(times);
    std::printf(
        "decimate 1,000,000 samples (%s) to 1,000 columns: median %.2f ms, worst %.2f ms, %zu points "
        "(budget %.0f ms)\n",
        shape, s.median, s.worst, out.size(), kDecimateBudgetMs);
    ok = ok && s.median < kDecimateBudgetMs;
  }
  return ok;
}

// One second of the program's output, as the engine writes it: each float
// in "%10.7G", the spaces and the line end one character a write.
std::vector<std::string> Writes(int second) {
  std::vector<std::string> writes;
  char number[32];
  for (int line = 0; line < kLinesPerSecond; ++line) {
    const int n = second * kLinesPerSecond + line;
    const double envelope = 100 * std::exp(-(n % 3000) / 800.0);
    for (const double v : {envelope * std::cos(n * 0.05), envelope, -envelope}) {
      std::snprintf(number, sizeof number, "%10.7G", v);
      writes.emplace_back(number);
      writes.emplace_back(" ");
    }
    writes.emplace_back("\r");
    writes.emplace_back("\n");
  }
  return writes;
}

bool LivePlot() {
  volmar::dialogs::UserDialogs dialogs;
  QWidget window;
  ConsoleEdit console(&window);
  PlotPane pane(dialogs, &window);
  console.setGeometry(0, 0, 1000, 200);
  pane.setGeometry(0, 200, 1000, 300);
  window.resize(1000, 500);
  window.show();
  pane.findChild<QSpinBox*>(QStringLiteral("PlotWindowE"))->setValue(kWindow);
  QApplication::processEvents();

  std::vector<double> frames, feeding, consoleRender;
  QElapsedTimer wall;
  wall.start();
  for (int second = 0; second < kSeconds; ++second) {
    const std::vector<std::string> writes = Writes(second);
    const size_t perFrame = writes.size() / kFramesPerSecond + 1;
    for (size_t at = 0; at < writes.size(); at += perFrame) {
      QElapsedTimer t;
      t.start();
      for (size_t w = at; w < std::min(writes.size(), at + perFrame); ++w) {
        console.Screen().Write(writes[w]);
        pane.ConsoleWrite(writes[w]);
      }
      feeding.push_back(Ms(t));
      t.restart();
      console.Render();
      consoleRender.push_back(Ms(t));
      t.restart();
      pane.Refresh();
      pane.findChild<QWidget*>(QStringLiteral("PlotChartV"))->grab();
      frames.push_back(Ms(t));
    }
  }
  const double total = Ms(wall);
  const Stats frame = Of(frames), feed = Of(feeding), render = Of(consoleRender);
  const double perSecond = total / kSeconds;
  std::printf("live plot, %d lines a second of 3 numbers, %d-point window, %zu frames:\n", kLinesPerSecond, kWindow,
              frames.size());
  std::printf(
      "  pane frame (draw the model, paint the chart): median %.2f ms, mean %.2f ms, worst %.2f ms "
      "-> %.0f frames a second possible (budget %.1f ms)\n",
      frame.median, frame.mean, frame.worst, 1000.0 / frame.mean, kFrameBudgetMs);
  std::printf("  console text into the terminal and the plot: %.2f ms a frame; console window render %.2f ms a frame\n",
              feed.mean, render.mean);
  std::printf("  all together: %.0f ms of work per second of output (%.0f%% of one core)\n", perSecond, perSecond / 10);
  std::printf("  points drawn for the first series: %d\n", pane.PointsShown(0));
  kit::bench::Figure("plot: work per second of output",
                     kit::bench::Format("%.0f ms a second, %.1f ms a frame", perSecond, frame.mean),
                     kit::bench::Format("under 1000 ms and %.1f ms", kFrameBudgetMs),
                     frame.mean < kFrameBudgetMs && perSecond < 1000);
  return frame.mean < kFrameBudgetMs && perSecond < 1000;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool decimation = Decimation();
  const bool live = LivePlot();
  std::printf("%s\n", decimation && live ? "within budget" : "OVER BUDGET");
  return decimation && live ? 0 : 1;
}
