// The plot pane: on its own, fed with console text (the series, the
// window, legend, scaling, XY, markers, clear, exports and copy), and in
// the debugger window against the virtual module running the example
// program (the series it prints, pause while samples still arrive, the
// reset marker, and a watched global followed while monitoring).  The
// screenshot for the README is taken by PlotScreenshot under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>

#include "console_widgets.h"
#include "plot_csv.h"
#include "plot_pane.h"
#include "window_harness.h"

namespace volmar::debugger::ui::test {

namespace {

// The example's lines n = from .. from + count - 1, one write each:
// x(n) = 100 0.97^n cos(n 2 pi / 20), its envelope and the envelope's
// negative, as the console shows them; line n arrives at n / 100 s.
void WriteExampleLines(PlotPane& pane, int from, int count) {
  char line[96];
  for (int n = from; n < from + count; ++n) {
    const double envelope = 100 * std::pow(0.97, n % 150);
    std::snprintf(line, sizeof line, "%10.7G %10.7G %10.7G\r\n", envelope * std::cos(n * 2 * M_PI / 20), envelope,
                  -envelope);
    pane.ConsoleWrite(line, n / 100.0);
  }
}

QStringList LegendRows(PlotPane& pane) {
  QStringList rows;
  auto* legend = Named<QListWidget>(&pane, "PlotLegendL");
  for (int i = 0; i < legend->count(); ++i)
    if (!legend->item(i)->isHidden()) rows << legend->item(i)->text();
  return rows;
}

QList<QPointF> ChartPoints(PlotPane& pane, int index) {
  int n = 0;
  for (QAbstractSeries* s : pane.Chart()->series())
    if (s->objectName() != QLatin1String("PlotXYSeries") && n++ == index) return static_cast<QLineSeries*>(s)->points();
  return {};
}

// Clicks the button `name`, or triggers the menu item `name`.
void Click(QObject* root, const char* name) {
  if (auto* button = Named<QAbstractButton>(root, name)) return button->click();
  auto* item = Named<QAction>(root, name);
  QVERIFY2(item != nullptr, name);
  item->trigger();
}

void SetText(QObject* root, const char* name, const QString& text) {
  auto* edit = Named<QLineEdit>(root, name);
  QVERIFY2(edit != nullptr, name);
  edit->setText(text);
  Q_EMIT edit->editingFinished();
}

// The script's answer to a file dialog: `path` chosen, Ok.
ScriptedDialogs::Action ChooseFile(const QString& path) {
  return [path](QDialog& d) {
    static_cast<QFileDialog&>(d).selectFile(path);
    d.accept();
  };
}

const SampleRing& SamplesOf(PlotPane& pane, PlotSource source, const char* name) {
  static const SampleRing none(1);
  const int i = pane.Model().FindSeries(source, name);
  return i < 0 ? none : pane.Model().Series(i).samples;
}

}  // namespace

// ---- the pane on its own ---------------------------------------------------------------------

class PlotPaneTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init();
  void cleanup();
  void seriesWindowLegendAndScale();
  void xyModeMarkersAndClear();
  void bothSourcesPausedScrollAndZoom();
  void exportsAndCopy();
  void thePictureHasALegendOfTheSeriesDrawn();
  void aTimeAxisPlacesTheSamplesWhenTheyArrived();
  void everyControlIsReachableAtAnyWidth();

 private:
  ScriptedDialogs dialogs_;
  std::unique_ptr<PlotPane> pane_;
};

void PlotPaneTest::init() {
  pane_ = std::make_unique<PlotPane>(dialogs_);
  pane_->resize(900, 360);
  pane_->show();
  QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
  pane_->ConsoleWrite("position envelope lower\r\n");
  WriteExampleLines(*pane_, 0, 1000);
  pane_->Refresh();
}

void PlotPaneTest::cleanup() {
  pane_.reset();
  QVERIFY(dialogs_.Done());
}

void PlotPaneTest::seriesWindowLegendAndScale() {
  PlotPane& p = *pane_;
  QCOMPARE(LegendRows(p), QStringList({"position", "envelope", "lower"}));
  QCOMPARE(TextOf(&p, "PlotStatusL"), QStringLiteral("3 series, 3000 samples"));
  // The newest 500 lines; each series reduced to at most two points a pixel column.
  QCOMPARE(p.BottomRange(), std::make_pair(500.5, 1000.5));
  const int columns = static_cast<int>(p.Chart()->plotArea().width());
  for (int i = 0; i < 3; ++i) QVERIFY(p.PointsShown(i) > 0 && p.PointsShown(i) <= 2 * columns + 2);
  const QList<QPointF> envelope = ChartPoints(p, 1);
  QCOMPARE(envelope.back().x(), 1000.0);
  QVERIFY(std::fabs(envelope.back().y() - 100 * std::pow(0.97, 999 % 150)) < 1e-4);

  // The window: 50 to 100,000 points.
  auto* window = Named<QSpinBox>(&p, "PlotWindowE");
  QCOMPARE(window->value(), 500);
  window->setValue(10);
  QCOMPARE(window->value(), 50);
  window->setValue(200000);
  QCOMPARE(window->value(), 100000);
  window->setValue(2000);
  p.Refresh();
  QCOMPARE(p.BottomRange(), std::make_pair(0.5, 2000.5));

  // A series unchecked in the legend is not drawn.
  Named<QListWidget>(&p, "PlotLegendL")->item(0)->setCheckState(Qt::Unchecked);
  p.Refresh();
  QCOMPARE(p.PointsShown(0), 0);
  QVERIFY(p.PointsShown(1) > 0);

  // Auto scale takes in the samples in view; a range typed in replaces it.
  auto [low, high] = p.YRange();
  QVERIFY(low <= -100 && low > -111 && high >= 100 && high < 111);
  Click(&p, "PlotAutoScaleC");
  SetText(&p, "PlotYMinE", QStringLiteral("-5"));
  SetText(&p, "PlotYMaxE", QStringLiteral("2.5"));
  p.Refresh();
  QCOMPARE(p.YRange(), std::make_pair(-5.0, 2.5));
  SetText(&p, "PlotYMaxE", QStringLiteral("-7"));  // no range: auto scale again
  p.Refresh();
  QVERIFY(p.YRange().second >= 100);
}

void PlotPaneTest::xyModeMarkersAndClear() {
  PlotPane& p = *pane_;
  // XY: the first shown series against the second, pairs matched by line.
  Click(&p, "PlotXYC");
  p.Refresh();
  QList<QPointF> pairs;
  for (QAbstractSeries* s : p.Chart()->series())
    if (s->objectName() == QLatin1String("PlotXYSeries")) pairs = static_cast<QLineSeries*>(s)->points();
  QCOMPARE(pairs.size(), 500);
  const SampleRing& position = SamplesOf(p, PlotSource::Console, "position");
  const SampleRing& envelope = SamplesOf(p, PlotSource::Console, "envelope");
  QCOMPARE(pairs.front(), QPointF(position.Y(500), envelope.Y(500)));
  QCOMPARE(pairs.back(), QPointF(position.Y(999), envelope.Y(999)));
  QCOMPARE(p.MarkersShown(), 0);
  Click(&p, "PlotXYC");

  // A reset between line 1000 and the next: a marker there, history kept.
  p.ProgramRestarting(RestartCause::Reset);
  WriteExampleLines(p, 0, 20);
  p.Refresh();
  QCOMPARE(p.MarkersShown(), 1);
  QCOMPARE(p.Model().Markers().front().consoleX, 1000.5);
  QCOMPARE(position.Size(), 1020u);

  // Clear: no series, samples or markers; the header still names the lines.
  Click(&p, "PlotClearB");
  p.Refresh();
  QCOMPARE(LegendRows(p), QStringList());
  QCOMPARE(p.MarkersShown(), 0);
  QCOMPARE(TextOf(&p, "PlotStatusL"), QStringLiteral("0 series, 0 samples"));
  WriteExampleLines(p, 0, 1);
  p.Refresh();
  QCOMPARE(LegendRows(p), QStringList({"position", "envelope", "lower"}));
}

void PlotPaneTest::bothSourcesPausedScrollAndZoom() {
  PlotPane& p = *pane_;
  for (int step = 1; step <= 300; ++step) p.WatchValuesRead({step, {{"N", step / 10.0}}});
  auto* source = Named<QComboBox>(&p, "PlotSourceB");
  source->setCurrentIndex(2);  // console and watch
  p.Refresh();
  QCOMPARE(LegendRows(p), QStringList({"position", "envelope", "lower", "N (watch)"}));
  QCOMPARE(p.BottomRange(), std::make_pair(500.5, 1000.5));  // lines
  QCOMPARE(p.TopRange(), std::make_pair(0.5, 500.5));        // steps
  QVERIFY(p.PointsShown(3) == 300);
  source->setCurrentIndex(1);  // the watch alone, on the bottom axis
  p.Refresh();
  QCOMPARE(p.PointsShown(0), 0);
  QCOMPARE(p.PointsShown(3), 300);
  source->setCurrentIndex(0);

  // Paused, the picture stays: the lines that arrive are kept for later.
  // The scroll bar and zoom reach the whole history up to the pause.
  Click(&p, "PlotPauseB");
  WriteExampleLines(p, 1000, 100);
  p.Refresh();
  QCOMPARE(p.BottomRange(), std::make_pair(500.5, 1000.5));
  QVERIFY(TextOf(&p, "PlotStatusL").startsWith(QStringLiteral("Paused: ")));
  auto* scroll = Named<QScrollBar>(&p, "PlotScrollS");
  QVERIFY(scroll->isEnabled());
  QCOMPARE(ChartPoints(p, 0).back().x(), 1000.0);
  QCOMPARE(scroll->maximum(), 1000);
  scroll->setValue(scroll->minimum());
  p.Refresh();
  QCOMPARE(p.BottomRange(), std::make_pair(0.5, 500.5));
  for (int i = 0; i < 3; ++i) Click(&p, "PlotZoomOutB");
  p.Refresh();
  QCOMPARE(p.BottomRange(), std::make_pair(0.5, 1000.5));  // the whole history, not more
  Click(&p, "PlotZoomInB");
  p.Refresh();
  QCOMPARE(p.BottomRange().second - p.BottomRange().first, 500.0);
  // Resumed, it follows the newest lines again with the window's points.
  Click(&p, "PlotPauseB");
  p.Refresh();
  QCOMPARE(p.BottomRange(), std::make_pair(600.5, 1100.5));
}

void PlotPaneTest::exportsAndCopy() {
  PlotPane& p = *pane_;
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("samples.csv")), png = dir.filePath(QStringLiteral("plot.png"));
  dialogs_.Expect("PlotCsvDialog", ChooseFile(csv));
  Click(&p, "PlotExportCsv1");
  QFile file(csv);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  QCOMPARE(written.toStdString(), p.Model().Csv(PlotSource::Console, ',', -INFINITY, INFINITY));
  QVERIFY(written.startsWith("line,time (s),position,envelope,lower\n1,0,100,100,-100\n2,0.01,"));
  QCOMPARE(written.count('\n'), 1001);

  dialogs_.Expect("PlotPngDialog", ChooseFile(png));
  Click(&p, "PlotExportPng1");
  const QImage image(png);
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), Named<QWidget>(&p, "PlotChartV")->size());

  // A file that cannot be written: an error box.
  dialogs_.Expect("PlotCsvDialog", ChooseFile(dir.filePath(QStringLiteral("no/such/folder/x.csv"))));
  Click(&p, "PlotExportCsv1");
  QCOMPARE(dialogs_.errors.size(), 1);

  // Copy: the lines in view, tab-separated.
  Click(&p, "PlotCopy1");
  const QStringList rows = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QCOMPARE(rows.size(), 501);
  QCOMPARE(rows.front(), QStringLiteral("line\ttime (s)\tposition\tenvelope\tlower"));
  QVERIFY(rows[1].startsWith(QStringLiteral("501\t5\t")));
}

// Whether `image` holds a solid 5 x 5 block of `color` (a legend's
// swatch; the plot's lines are one pixel wide).
bool HasSwatch(const QImage& image, const QColor& color) {
  const QRgb want = color.rgb();
  for (int y = 0; y + 5 <= image.height(); ++y)
    for (int x = 0; x + 5 <= image.width(); ++x) {
      bool all = true;
      for (int dy = 0; dy < 5 && all; ++dy)
        for (int dx = 0; dx < 5 && all; ++dx) all = image.pixel(x + dx, y + dy) == want;
      if (all) return true;
    }
  return false;
}

// The exported picture names the series drawn, in their colours; a
// series unchecked in the pane's list is neither drawn nor named.
void PlotPaneTest::thePictureHasALegendOfTheSeriesDrawn() {
  PlotPane& p = *pane_;
  Named<QListWidget>(&p, "PlotLegendL")->item(2)->setCheckState(Qt::Unchecked);
  p.Refresh();
  auto color = [&](int i) { return static_cast<QLineSeries*>(p.Chart()->series().at(i + 1))->pen().color(); };
  const QImage picture = p.PlotImage();
  QVERIFY(HasSwatch(picture, color(0)));
  QVERIFY(HasSwatch(picture, color(1)));
  QVERIFY(!HasSwatch(picture, color(2)));
  // The pane itself goes on without the chart's legend (its list is beside).
  QVERIFY(!p.Chart()->legend()->isVisible());
  QVERIFY(!HasSwatch(Named<QWidget>(&p, "PlotChartV")->grab().toImage(), color(0)));
}

// On a time axis the same samples stand at the times they arrived, both
// sources on the bottom axis; the markers too.
void PlotPaneTest::aTimeAxisPlacesTheSamplesWhenTheyArrived() {
  PlotPane& p = *pane_;
  p.ProgramRestarting(RestartCause::Reset);
  WriteExampleLines(p, 1000, 10);  // lines 1001 to 1010, at 10.00 to 10.09 s
  for (int step = 1; step <= 4; ++step) p.WatchValuesRead({step, {{"N", 1.0 * step}}}, 9.95 + step / 100.0);
  Named<QComboBox>(&p, "PlotSourceB")->setCurrentIndex(2);
  Named<QComboBox>(&p, "PlotXAxisB")->setCurrentIndex(1);
  p.Refresh();
  QVERIFY(!p.Chart()->axes(Qt::Horizontal).at(1)->isVisible());  // the top axis: not needed
  QCOMPARE(p.Chart()->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("time (s)"));
  // The lines' view, 510.5 to 1010.5, spans 5.095 s to 10.09 s; the
  // steps' lies inside it.
  const auto [first, last] = p.BottomRange();
  QCOMPARE(last, 10.09);
  QVERIFY2(std::fabs(first - 5.095) < 1e-9, qPrintable(QString::number(first)));
  const QList<QPointF> envelope = ChartPoints(p, 1);
  QVERIFY(!envelope.isEmpty());
  QCOMPARE(envelope.back().x(), 10.09);
  QCOMPARE(ChartPoints(p, 3).size(), 4);
  QCOMPARE(ChartPoints(p, 3).front().x(), 9.96);
  QCOMPARE(p.MarkersShown(), 1);  // the reset, between 9.99 s and 10.00 s
  Named<QComboBox>(&p, "PlotXAxisB")->setCurrentIndex(0);
  p.Refresh();
  QCOMPARE(p.BottomRange(), std::make_pair(510.5, 1010.5));
}

// However narrow the pane, every control can be reached: what the row has
// no room for waits behind "»", in a popup that opens and works.
void PlotPaneTest::everyControlIsReachableAtAnyWidth() {
  PlotPane& p = *pane_;
  OverflowRow* row = p.Controls();
  QTemporaryDir dir;
  for (int width : {1400, 900, 600, 300}) {
    p.resize(width, p.height());
    QTest::qWait(10);
    QCOMPARE(row->MoreButton()->isVisible(), row->Overflowing() > 0);
    auto* exportButton = Named<QToolButton>(&p, "PlotExportB");
    const bool inRow = exportButton->parentWidget()->parentWidget() == row;
    if (!inRow) {
      QVERIFY2(row->Overflowing() > 0, qPrintable(QString::number(width)));
      row->MoreButton()->click();
      QVERIFY(row->Popup()->isVisible());
      QVERIFY(exportButton->isVisible());
    }
    // Every group is in the row, shown whole inside it, or in the popup.
    for (QWidget* control :
         {static_cast<QWidget*>(Named<QComboBox>(&p, "PlotSourceB")),
          static_cast<QWidget*>(Named<QCheckBox>(&p, "PlotXYC")), static_cast<QWidget*>(exportButton)}) {
      QWidget* group = control->parentWidget();
      if (group->parentWidget() == row)
        QVERIFY(row->rect().contains(group->geometry()));
      else
        QCOMPARE(group->parentWidget(), static_cast<QWidget*>(row->Popup()));
    }
    QVERIFY(exportButton->menu()->findChild<QAction*>(QStringLiteral("PlotExportPng1")) != nullptr);
    if (width == 300) {  // the narrowest: the export from the popup
      QVERIFY(!inRow);
      const QString png = dir.filePath(QStringLiteral("plot.png"));
      dialogs_.Expect("PlotPngDialog", ChooseFile(png));
      exportButton->menu()->findChild<QAction*>(QStringLiteral("PlotExportPng1"))->trigger();
      QVERIFY(!QImage(png).isNull());
    }
    row->Popup()->hide();
  }
}

// ---- the debugger window on the virtual module --------------------------------------------------

class PlotSessionTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void exampleInThePlotPauseAndResetMarker();
  void watchSeriesFollowsAWatchedGlobal();
};

void PlotSessionTest::exampleInThePlotPauseAndResetMarker() {
  const std::string source = volmar::debugger::test::ExampleSource("plot.bas");
  Session s(source.c_str(), 19200);  // paced: the lines still come while the plot pauses
  TDebugDlg& w = *s.window;
  QVERIFY(s.Connect());
  // The menu's Plot item shows and hides the pane, and says so.
  PlotPane& p = *w.Plot();
  QSignalSpy shown(&w, &TDebugDlg::PlotShownChanged);
  QVERIFY(!p.isVisible());
  Trigger(w, "Plot1");
  QVERIFY(p.isVisible() && w.PlotShown());
  QCOMPARE(shown.count(), 1);
  QCOMPARE(shown.takeFirst().at(0).toBool(), true);

  QVERIFY(s.Download());
  Trigger(w, "Execute1");
  QVERIFY(QTest::qWaitFor([&] { return SamplesOf(p, PlotSource::Console, "envelope").Size() >= 40; }, 60000));
  const SampleRing& envelope = SamplesOf(p, PlotSource::Console, "envelope");
  QTRY_COMPARE(LegendRows(p), QStringList({"position", "envelope", "lower"}));
  QCOMPARE(p.Model().Markers().size(), 1u);  // the download
  QCOMPARE(p.Model().Markers()[0].cause, RestartCause::Download);
  // The numbers are those the console shows: the envelope falls by 0.97 a
  // line, the lower series is its negative.
  const SampleRing& lower = SamplesOf(p, PlotSource::Console, "lower");
  QCOMPARE(envelope.Y(0), 100.0);
  for (size_t i = 1; i < 40; ++i) {
    QVERIFY(std::fabs(envelope.Y(i) / envelope.Y(i - 1) - 0.97) < 1e-5);
    QCOMPARE(lower.Y(i), -envelope.Y(i));
  }
  QVERIFY(w.Console()->Screen().Text().find("position envelope lower") != std::string::npos);

  // Paused: the view and the points drawn stay while the samples arrive.
  QTRY_VERIFY(p.PointsShown(1) > 0);
  Click(&p, "PlotPauseB");
  p.Refresh();  // the first paused picture
  const auto range = p.BottomRange();
  const QList<QPointF> drawn = ChartPoints(p, 1);
  const size_t before = envelope.Size();
  QVERIFY(QTest::qWaitFor([&] { return envelope.Size() >= before + 20; }, 60000));
  QTest::qWait(3 * PlotPane::kFrameMs);
  QCOMPARE(p.BottomRange(), range);
  QCOMPARE(ChartPoints(p, 1), drawn);
  Click(&p, "PlotPauseB");
  p.Refresh();  // resumed: up to the newest line again
  QCOMPARE(ChartPoints(p, 1).back().x(), envelope.X(envelope.Size() - 1));
  QVERIFY(ChartPoints(p, 1).size() > drawn.size());

  // Reset: a marker after the last line, the history kept.
  const size_t kept = envelope.Size();
  QVERIFY(s.Reset());
  QTRY_COMPARE(p.Model().Markers().size(), 2u);
  QCOMPARE(p.Model().Markers()[1].cause, RestartCause::Reset);
  QTRY_COMPARE(p.MarkersShown(), 2);  // the download's at the left edge, the reset's after the last line
  QVERIFY(envelope.Size() >= kept);
  Trigger(w, "Execute1");
  QVERIFY(QTest::qWaitFor([&] { return envelope.Size() >= kept + 5; }, 60000));
  QVERIFY(p.Model().Markers()[1].consoleX < envelope.X(envelope.Size() - 1));

  Trigger(w, "Plot1");
  QVERIFY(!p.isVisible() && !w.PlotShown());
  QCOMPARE(shown.takeFirst().at(0).toBool(), false);
  w.close();
}

// Monitor Verbose: the watched N and X are series of their own, x the
// step; N's samples are the values the watch window showed.
void PlotSessionTest::watchSeriesFollowsAWatchedGlobal() {
  const std::string source = volmar::debugger::test::ExampleSource("plot.bas");
  // Paced: Monitor Verbose on an unpaced line posts the window thousands of
  // steps a second, more than a window slowed by a thread sanitizer shows.
  Session s(source.c_str(), 19200);
  TDebugDlg& w = *s.window;
  QVERIFY(s.Connect());
  w.SetPlotShown(true);
  PlotPane& p = *w.Plot();
  Named<QComboBox>(&p, "PlotSourceB")->setCurrentIndex(1);  // the watch
  QVERIFY(s.Download());
  Trigger(w, "MonitorVerbose1");
  QVERIFY(QTest::qWaitFor(
      [&] {
        const SampleRing& n = SamplesOf(p, PlotSource::Watch, "N");
        return n.Size() > 0 && n.Y(n.Size() - 1) >= 2;
      },
      120000));
  const SampleRing& n = SamplesOf(p, PlotSource::Watch, "N");
  Trigger(w, "MonitorStop1");
  QVERIFY(s.WaitIdle());
  // The last step's values reach the pane after its watch window text.
  auto shown = [&] {
    const QStringList watch = TextOf(&w, "DebugWatchM").split(QLatin1Char('\n'));  // "^@LL= v/XXXX"
    return watch.size() > 1 ? watch[1].section(QLatin1Char('='), 1).section(QLatin1Char('/'), 0, 0).toDouble() : -1;
  };
  QTRY_COMPARE(shown(), n.Y(n.Size() - 1));
  QCOMPARE(LegendRows(p), QStringList({"N (watch)", "X (watch)"}));
  const SampleRing& x = SamplesOf(p, PlotSource::Watch, "X");
  QCOMPARE(x.Size(), n.Size());
  double previous = 0;
  for (size_t i = 0; i < n.Size(); ++i) {
    if (i > 0) QCOMPARE(n.X(i), n.X(i - 1) + 1);  // one sample a step
    QVERIFY(n.Y(i) == previous || n.Y(i) == previous + 1);
    previous = n.Y(i);
  }
  QTRY_VERIFY(p.PointsShown(p.Model().FindSeries(PlotSource::Watch, "N")) > 0);
  QCOMPARE(p.Chart()->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("step"));
  w.close();
}

// ---- the README's picture ---------------------------------------------------------------------------

// VOLMAR_SCREENSHOT=FILE under Xvfb: the debugger window with the plot of
// the example program, taken with ImageMagick's import of the root window.
class PlotScreenshot : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void take();
};

void PlotScreenshot::take() {
  const QByteArray out = qgetenv("VOLMAR_SCREENSHOT");
  if (out.isEmpty()) QSKIP("VOLMAR_SCREENSHOT names the picture to write");
  const std::string source = volmar::debugger::test::ExampleSource("plot.bas");
  Session s(source.c_str());
  TDebugDlg& w = *s.window;
  w.SetPlotShown(true);
  QVERIFY(s.Connect());
  w.setGeometry(20, 20, 1240, 860);
  Named<QSplitter>(&w, "DebugSplitter")->setSizes({170, 400, 230});  // as a user gives the plot room
  QVERIFY(s.Download());
  Trigger(w, "Execute1");
  QVERIFY(QTest::qWaitFor([&] { return SamplesOf(*w.Plot(), PlotSource::Console, "envelope").Size() >= 200; }, 120000));
  const SampleRing& envelope = SamplesOf(*w.Plot(), PlotSource::Console, "envelope");
  QVERIFY(s.Reset());
  Trigger(w, "Execute1");
  QVERIFY(QTest::qWaitFor([&] { return envelope.Size() >= 290; }, 120000));
  QTest::qWait(500);
  QCOMPARE(QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(out)}),
           0);
  w.close();
}

DEBUGGER_TEST_CLASS(PlotPaneTest);
DEBUGGER_TEST_CLASS(PlotSessionTest);
DEBUGGER_TEST_CLASS(PlotScreenshot);

}  // namespace volmar::debugger::ui::test

#include "plot_test.moc"
