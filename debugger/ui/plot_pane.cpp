// The plot pane: controls, the chart, the frame timer and the drawing of
// the model's series, XY pairs and markers.
#include "plot_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "user_dialogs.h"
#include "plot_csv.h"

namespace volmar::debugger::ui {

namespace {

constexpr int kLegendWidth = 160;
constexpr int kChartMinHeight = 140;
constexpr double kMinSpan = 10;         // the narrowest view, paused, in samples
constexpr int kFallbackColumns = 1000;  // columns before the chart has its size
constexpr double kYMargin = 0.05;       // of the y range, above and below
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One colour per series (by its index), distinct on a white background.
const QColor kColors[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf), QColor(0x39, 0x3b, 0x79), QColor(0xad, 0x49, 0x4a),
    QColor(0x63, 0x79, 0x39), QColor(0x8c, 0x6d, 0x31), QColor(0x7b, 0x41, 0x73), QColor(0x31, 0x82, 0xbd),
};
constexpr int kColorCount = sizeof kColors / sizeof kColors[0];

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QColor ColorOf(int index) { return kColors[index % kColorCount]; }

QIcon Swatch(const QColor& color) {
  QPixmap p(12, 12);
  p.fill(color);
  return QIcon(p);
}

// [low, high] widened a little, never empty.
std::pair<double, double> Padded(double low, double high) {
  if (!(low <= high)) return {0.0, 1.0};
  if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) {
    const double pad = std::max(1.0, std::fabs(high) * 0.1);
    return {low - pad, high + pad};
  }
  const double margin = (high - low) * kYMargin;
  return {low - margin, high + margin};
}

// The axis shows [low, high] with ticks at round numbers: multiples of
// 1, 2 or 5 times a power of ten, about kTicks of them.
void SetRange(QValueAxis* axis, double low, double high) {
  constexpr int kTicks = 6;
  axis->setRange(low, high);
  const double raw = (high - low) / kTicks;
  if (!(raw > 0) || !std::isfinite(raw)) return;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * power;
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) {
      step = m * power;
      break;
    }
  axis->setTickInterval(step);
}

bool ReadDouble(const QLineEdit* edit, double& value) {
  bool ok = false;
  const double v = edit->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

// ---- PlotChartView -------------------------------------------------------------------------

PlotChartView::PlotChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
  setObjectName("PlotChartV");
  setRenderHint(QPainter::Antialiasing, false);
  setMinimumHeight(kChartMinHeight);
}

void PlotChartView::SetMarkers(std::vector<double> xs, std::vector<QString> labels) {
  markerXs_ = std::move(xs);
  markerTexts_ = std::move(labels);
  viewport()->update();
}

void PlotChartView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
  if (markerXs_.empty() || axis == nullptr || !(axis->max() > axis->min())) return;
  const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
  painter->save();
  QPen pen(QColor(0x60, 0x60, 0x60));
  pen.setStyle(Qt::DashLine);
  painter->setPen(pen);
  for (size_t i = 0; i < markerXs_.size(); ++i) {
    const double px = area.left() + (markerXs_[i] - axis->min()) / (axis->max() - axis->min()) * area.width();
    painter->drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
    painter->drawText(QPointF(px + 3, area.top() + painter->fontMetrics().ascent() + 1), markerTexts_[i]);
  }
  painter->restore();
}

void PlotChartView::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy == 0) return QChartView::wheelEvent(event);
  Q_EMIT Zoom(dy > 0 ? 1 : -1);
  event->accept();
}

// ---- PlotPane: setup ------------------------------------------------------------------------

PlotPane::PlotPane(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName("PlotPane");
  BuildChart();
  legend_ = new QListWidget(this);
  legend_->setObjectName("PlotLegendL");
  legend_->setFixedWidth(kLegendWidth);
  legend_->setToolTip(QStringLiteral("Series: uncheck one to hide it"));
  connect(legend_, &QListWidget::itemChanged, this, &PlotPane::LegendChanged);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(BuildControls());
  auto* middle = new QHBoxLayout;
  middle->setSpacing(2);
  middle->addWidget(view_, 1);
  middle->addWidget(legend_);
  layout->addLayout(middle, 1);
  layout->addWidget(BuildViewRow());

  auto fileDialog = [this](const char* name, const char* caption, const char* filter, const char* suffix) {
    auto* d = new QFileDialog(this, QString::fromLatin1(caption), QString(), QString::fromLatin1(filter));
    d->setObjectName(QString::fromLatin1(name));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setDefaultSuffix(QString::fromLatin1(suffix));
    return d;
  };
  csvDialog_ = fileDialog("PlotCsvDialog", "Export the Samples", "CSV files (*.csv)", "csv");
  pngDialog_ = fileDialog("PlotPngDialog", "Export the Plot", "PNG images (*.png)", "png");

  frameTimer_ = new QTimer(this);
  frameTimer_->setObjectName("PlotFrameTimer");
  frameTimer_->setInterval(kFrameMs);
  connect(frameTimer_, &QTimer::timeout, this, &PlotPane::Tick);
}

PlotPane::~PlotPane() = default;

void PlotPane::BuildChart() {
  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->setBackgroundRoundness(0);
  chart_->setAnimationOptions(QChart::NoAnimation);
  auto axis = [this](Qt::Alignment where, const char* name) {
    auto* a = new QValueAxis;
    a->setObjectName(QString::fromLatin1(name));
    a->setLabelFormat(QStringLiteral("%.10g"));
    a->setTickType(QValueAxis::TicksDynamic);
    a->setTickAnchor(0);
    chart_->addAxis(a, where);
    return a;
  };
  bottom_.axis = axis(Qt::AlignBottom, "PlotBottomAxis");
  top_.axis = axis(Qt::AlignTop, "PlotTopAxis");
  top_.axis->setVisible(false);
  top_.source = PlotSource::Watch;
  yAxis_ = axis(Qt::AlignLeft, "PlotYAxis");
  xyLine_ = new QLineSeries;
  xyLine_->setObjectName("PlotXYSeries");
  chart_->addSeries(xyLine_);
  xyLine_->attachAxis(bottom_.axis);
  xyLine_->attachAxis(yAxis_);
  xyLine_->setPen(QPen(ColorOf(0), 1));
  xyLine_->hide();
  view_ = new PlotChartView(chart_, this);
  connect(view_, &PlotChartView::Zoom, this, &PlotPane::ZoomBy);
}

QPushButton* PlotPane::Button(QWidget* parent, const char* caption, const char* name, void (PlotPane::*handler)()) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::TabFocus);
  connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  return b;
}

// The row of controls; a tool bar, so that a narrow window keeps the
// last ones behind its extension button.
QWidget* PlotPane::BuildControls() {
  auto* bar = new QToolBar(this);
  bar->setObjectName("PlotToolBar");
  auto label = [&](const char* text) { bar->addWidget(new QLabel(QString::fromLatin1(text), bar)); };
  label("Show: ");
  sourceBox_ = new QComboBox(bar);
  sourceBox_->setObjectName("PlotSourceB");
  sourceBox_->addItems({QStringLiteral("Console"), QStringLiteral("Watch"), QStringLiteral("Console and watch")});
  sourceBox_->setToolTip(QStringLiteral("The console's numbers, the watched variables, or both"));
  connect(sourceBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    sources_ = static_cast<Sources>(i);
    Changed();
  });
  bar->addWidget(sourceBox_);
  label(" Window: ");
  windowBox_ = new QSpinBox(bar);
  windowBox_->setObjectName("PlotWindowE");
  windowBox_->setRange(kMinWindow, kMaxWindow);
  windowBox_->setValue(kDefaultWindow);
  windowBox_->setSingleStep(50);
  windowBox_->setSuffix(QStringLiteral(" points"));
  windowBox_->setKeyboardTracking(false);
  connect(windowBox_, &QSpinBox::valueChanged, this, [this](int value) {
    if (Paused()) pausedSpan_ = value;
    Changed();
  });
  bar->addWidget(windowBox_);
  pauseButton_ = new QPushButton(QStringLiteral("Pause"), bar);
  pauseButton_->setObjectName("PlotPauseB");
  pauseButton_->setAutoDefault(false);
  pauseButton_->setCheckable(true);
  pauseButton_->setToolTip(QStringLiteral("Pause: keep the view while samples still arrive; scroll and zoom"));
  connect(pauseButton_, &QPushButton::toggled, this, &PlotPane::PauseToggled);
  bar->addWidget(pauseButton_);
  bar->addSeparator();
  autoScale_ = new QCheckBox(QStringLiteral("Auto scale"), bar);
  autoScale_->setObjectName("PlotAutoScaleC");
  autoScale_->setChecked(true);
  connect(autoScale_, &QCheckBox::toggled, this, &PlotPane::ScaleChanged);
  bar->addWidget(autoScale_);
  label(" Y: ");
  auto yField = [&](const char* name, const char* text, const char* tip) {
    auto* e = new QLineEdit(QString::fromLatin1(text), bar);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(70);
    e->setToolTip(QString::fromLatin1(tip));
    e->setEnabled(false);
    connect(e, &QLineEdit::editingFinished, this, &PlotPane::ScaleChanged);
    bar->addWidget(e);
    return e;
  };
  yMin_ = yField("PlotYMinE", "0", "The lowest y shown (without auto scale)");
  label(" to ");
  yMax_ = yField("PlotYMaxE", "100", "The highest y shown (without auto scale)");
  xyMode_ = new QCheckBox(QStringLiteral("XY"), bar);
  xyMode_->setObjectName("PlotXYC");
  xyMode_->setToolTip(QStringLiteral("The first series shown against the second"));
  connect(xyMode_, &QCheckBox::toggled, this, [this] { Changed(); });
  bar->addWidget(xyMode_);
  bar->addSeparator();
  bar->addWidget(Button(bar, "Clear", "PlotClearB", &PlotPane::ClearClick));
  bar->addWidget(Button(bar, "Copy", "PlotCopyB", &PlotPane::CopyClick));
  bar->addWidget(Button(bar, "CSV...", "PlotExportCsvB", &PlotPane::ExportCsvClick));
  bar->addWidget(Button(bar, "PNG...", "PlotExportPngB", &PlotPane::ExportPngClick));
  return bar;
}

// The scroll bar and zoom of a paused view, and the status line.
QWidget* PlotPane::BuildViewRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollBar(Qt::Horizontal, row);
  scroll_->setObjectName("PlotScrollS");
  scroll_->setEnabled(false);
  scroll_->setToolTip(QStringLiteral("Scroll through the history (paused)"));
  connect(scroll_, &QScrollBar::valueChanged, this, &PlotPane::Scrolled);
  zoomIn_ = Button(row, "+", "PlotZoomInB", &PlotPane::ZoomInClick);
  zoomOut_ = Button(row, "-", "PlotZoomOutB", &PlotPane::ZoomOutClick);
  zoomIn_->setToolTip(QStringLiteral("Zoom in (half the points)"));
  zoomOut_->setToolTip(QStringLiteral("Zoom out (twice the points; paused, up to the whole history)"));
  for (QPushButton* b : {zoomIn_, zoomOut_}) b->setFixedWidth(28);
  status_ = new QLabel(row);
  status_->setObjectName("PlotStatusL");
  layout->addWidget(scroll_, 1);
  layout->addWidget(zoomIn_);
  layout->addWidget(zoomOut_);
  layout->addWidget(status_);
  return row;
}

// ---- the controls ------------------------------------------------------------------------------

bool PlotPane::Paused() const { return pauseButton_->isChecked(); }

void PlotPane::PauseToggled(bool paused) {
  pauseButton_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  scroll_->setEnabled(paused);
  if (paused) {  // where the live view ends now
    pausedSpan_ = windowBox_->value();
    AssignSources();
    for (Axis* a : {&bottom_, &top_}) {
      a->frozenLast = model_.LastX(a->source);
      a->pausedEnd = std::max(a->frozenLast, pausedSpan_);
    }
    frozenMarkers_ = model_.Markers().size();
  }
  Changed();
}

double PlotPane::Span() const { return Paused() ? pausedSpan_ : windowBox_->value(); }

bool PlotPane::History(const Axis& a, double& first, double& last) const {
  if (!model_.XRange(a.source, first, last)) return false;
  if (Paused()) last = std::min(last, a.frozenLast);
  return last >= first;
}

double PlotPane::LastDrawnX(const Axis& a) const {
  return Paused() ? std::min(a.shown.second, a.frozenLast) : a.shown.second;
}

// Live, the window halves or doubles; paused, the view does, about its
// middle, from kMinSpan up to the whole history.
void PlotPane::ZoomBy(int steps) {
  if (!Paused()) {
    windowBox_->setValue(steps > 0 ? windowBox_->value() / 2 : windowBox_->value() * 2);
    return;
  }
  double first = 0, last = 0;
  const double history = History(bottom_, first, last) ? last - first + 1 : 0;
  const double oldSpan = pausedSpan_;
  pausedSpan_ = std::clamp(steps > 0 ? oldSpan / 2 : oldSpan * 2, kMinSpan, std::max({history, kMinSpan, oldSpan}));
  for (Axis* a : {&bottom_, &top_}) {
    a->pausedEnd = a->pausedEnd - oldSpan / 2 + pausedSpan_ / 2;
    if (History(*a, first, last))  // inside the history where it is long enough
      a->pausedEnd = std::clamp(a->pausedEnd, std::min(first + pausedSpan_ - 1, last), last);
  }
  Changed();
}

// The scroll bar moves the bottom axis' view; the top one follows at the
// same place in its own history.
void PlotPane::Scrolled(int value) {
  if (scrolling_ || !Paused()) return;
  double first = 0, last = 0, tFirst = 0, tLast = 0;
  bottom_.pausedEnd = value;
  if (top_.used && History(bottom_, first, last) && History(top_, tFirst, tLast) && last > first)
    top_.pausedEnd = tFirst + (value - first) / (last - first) * (tLast - tFirst);
  Changed();
}

void PlotPane::ScaleChanged() {
  yMin_->setEnabled(!autoScale_->isChecked());
  yMax_->setEnabled(!autoScale_->isChecked());
  Changed();
}

void PlotPane::LegendChanged(QListWidgetItem*) { Changed(); }

void PlotPane::ClearClick() {
  model_.Clear();
  for (QLineSeries* line : lines_) {
    chart_->removeSeries(line);
    delete line;
  }
  lines_.clear();
  pointsShown_.clear();
  legend_->clear();
  Changed();
}

std::string PlotPane::SamplesInView() const {
  std::string text;
  for (const Axis* a : {&bottom_, &top_})
    if (a->used) {
      const std::string table = model_.Csv(a->source, '\t', a->shown.first, LastDrawnX(*a));
      text += text.empty() || table.empty() ? table : "\n" + table;
    }
  return text;
}

void PlotPane::CopySamples() { QApplication::clipboard()->setText(Latin1(SamplesInView())); }

// Every sample of the sources shown.
bool PlotPane::ExportCsv(const QString& path) {
  std::string text;
  for (PlotSource s : {PlotSource::Console, PlotSource::Watch}) {
    if (!SourceShown(s)) continue;
    const std::string table = model_.Csv(s, ',', -kInfinity, kInfinity);
    text += text.empty() || table.empty() ? table : "\n" + table;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
  file.close();
  return written == static_cast<qint64>(text.size()) && file.error() == QFileDevice::NoError;
}

bool PlotPane::ExportPng(const QString& path) {
  Refresh();
  return view_->grab().save(path, "PNG");
}

void PlotPane::ExportCsvClick() {
  if (dialogs_.Exec(*csvDialog_) != QDialog::Accepted || csvDialog_->selectedFiles().isEmpty()) return;
  const QString path = csvDialog_->selectedFiles().front();
  if (!ExportCsv(path)) dialogs_.ShowErrorOver(this, QStringLiteral("The samples could not be written to %1").arg(path));
}

void PlotPane::ExportPngClick() {
  if (dialogs_.Exec(*pngDialog_) != QDialog::Accepted || pngDialog_->selectedFiles().isEmpty()) return;
  const QString path = pngDialog_->selectedFiles().front();
  if (!ExportPng(path)) dialogs_.ShowErrorOver(this, QStringLiteral("The plot could not be written to %1").arg(path));
}

// ---- drawing -----------------------------------------------------------------------------------

void PlotPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  viewChanged_ = true;
  frameTimer_->start();
}

void PlotPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frameTimer_->stop();
}

void PlotPane::Tick() {
  if (model_.Revision() != drawnRevision_ || viewChanged_) Refresh();
}

void PlotPane::Refresh() {
  SyncSeries();
  PlaceAxes();
  const int width = static_cast<int>(chart_->plotArea().width());
  double low = kInfinity, high = -kInfinity;
  if (xyMode_->isChecked()) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      lines_[i]->hide();
      pointsShown_[i] = 0;
    }
    DrawXY(low, high);
  } else {
    xyLine_->hide();
    DrawSeries(width > 1 ? width : kFallbackColumns, low, high);
  }
  std::pair<double, double> y = Padded(low, high);
  double yLow = 0, yHigh = 0;
  if (!autoScale_->isChecked() && ReadDouble(yMin_, yLow) && ReadDouble(yMax_, yHigh) && yLow < yHigh)
    y = {yLow, yHigh};
  SetRange(yAxis_, y.first, y.second);
  DrawMarkers();
  UpdateScrollBar();
  ShowStatus();
  drawnRevision_ = model_.Revision();
  viewChanged_ = false;
}

// A chart series and a legend row for each model series that came since.
void PlotPane::SyncSeries() {
  for (int i = static_cast<int>(lines_.size()); i < model_.SeriesCount(); ++i) {
    const PlotSeries& s = model_.Series(i);
    auto* line = new QLineSeries;
    line->setName(Latin1(s.name));
    line->setPen(QPen(ColorOf(i), 1));
    chart_->addSeries(line);
    line->attachAxis(yAxis_);
    lines_.push_back(line);
    pointsShown_.push_back(0);
    auto* item = new QListWidgetItem(
        Swatch(ColorOf(i)), Latin1(s.name) + (s.source == PlotSource::Watch ? QStringLiteral(" (watch)") : QString()));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(Qt::UserRole, i);
    const QSignalBlocker quiet(legend_);
    legend_->addItem(item);
  }
  // The legend lists the series of the sources shown.
  for (int i = 0; i < legend_->count(); ++i) legend_->item(i)->setHidden(!SourceShown(model_.Series(i).source));
}

bool PlotPane::SourceShown(PlotSource source) const {
  return sources_ == Sources::Both || (source == PlotSource::Console) == (sources_ == Sources::Console);
}

bool PlotPane::SeriesShown(int index) const {
  return SourceShown(model_.Series(index).source) && legend_->item(index)->checkState() == Qt::Checked;
}

// The bottom axis carries the console's line numbers, or the steps when
// only the watch is shown; the top one the steps when both are.
void PlotPane::AssignSources() {
  bottom_.source = sources_ == Sources::Watch ? PlotSource::Watch : PlotSource::Console;
  bottom_.used = true;
  top_.used = sources_ == Sources::Both && !xyMode_->isChecked();
}

void PlotPane::PlaceAxes() {
  const bool xy = xyMode_->isChecked();
  AssignSources();
  top_.axis->setVisible(top_.used);
  for (size_t i = 0; i < lines_.size(); ++i) {
    QValueAxis* want = AxisOf(model_.Series(static_cast<int>(i)).source).axis;
    QLineSeries* line = lines_[i];
    for (QAbstractAxis* a : line->attachedAxes())
      if (a->orientation() == Qt::Horizontal && a != want) line->detachAxis(a);
    if (!line->attachedAxes().contains(want)) line->attachAxis(want);
  }
  AxisRange(bottom_);
  if (top_.used) AxisRange(top_);
  if (!xy) {
    bottom_.axis->setTitleText(bottom_.source == PlotSource::Console ? QString::fromLatin1(kConsoleXName)
                                                                     : QString::fromLatin1(kWatchXName));
    top_.axis->setTitleText(QString::fromLatin1(kWatchXName));
    SetRange(bottom_.axis, bottom_.shown.first, bottom_.shown.second);
    if (top_.used) SetRange(top_.axis, top_.shown.first, top_.shown.second);
  }
}

// Live: the newest Span() samples, the view filled from x 1 at first.
// Paused: Span() samples ending where the scroll bar says.  Half a
// sample more on either side, so that the markers between samples at the
// edges show.
void PlotPane::AxisRange(Axis& a) {
  const double span = Span();
  const double end = Paused() ? a.pausedEnd : std::max(model_.LastX(a.source), span);
  a.shown = {end - span + 0.5, end + 0.5};
}

void PlotPane::DrawSeries(int columns, double& low, double& high) {
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    QLineSeries* line = lines_[static_cast<size_t>(i)];
    if (!SeriesShown(i)) {
      if (line->isVisible()) {
        line->clear();
        line->hide();
      }
      pointsShown_[static_cast<size_t>(i)] = 0;
      continue;
    }
    const Axis& a = AxisOf(model_.Series(i).source);
    buffer_.clear();
    model_.Series(i).samples.Decimate(a.shown.first, LastDrawnX(a), columns, buffer_);
    while (Paused() && !buffer_.empty() && buffer_.back().x > a.frozenLast) buffer_.pop_back();
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(buffer_.size()));
    for (const PlotPoint& p : buffer_) {
      points.append(QPointF(p.x, p.y));
      if (p.x >= a.shown.first && p.x <= a.shown.second) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
      }
    }
    pointsShown_[static_cast<size_t>(i)] = static_cast<int>(points.size());
    line->replace(points);
    line->show();
  }
}

// The first shown series against the next shown one of the same source,
// pairs matched by x, in the view's x range.
void PlotPane::DrawXY(double& low, double& high) {
  int first = -1, second = -1;
  for (int i = 0; i < model_.SeriesCount() && second < 0; ++i) {
    if (!SeriesShown(i)) continue;
    if (first < 0)
      first = i;
    else if (model_.Series(i).source == model_.Series(first).source)
      second = i;
  }
  if (second < 0) {
    xyLine_->clear();
    xyLine_->hide();
    bottom_.axis->setTitleText(QStringLiteral("XY: two series of one source are needed"));
    return;
  }
  const SampleRing& a = model_.Series(first).samples;
  const SampleRing& b = model_.Series(second).samples;
  const Axis& axis = AxisOf(model_.Series(first).source);
  buffer_.clear();
  size_t i = a.LowerBound(axis.shown.first), j = b.LowerBound(axis.shown.first);
  const double end = LastDrawnX(axis);
  while (i < a.Size() && j < b.Size() && a.X(i) <= end && b.X(j) <= end) {
    if (a.X(i) < b.X(j)) {
      ++i;
    } else if (b.X(j) < a.X(i)) {
      ++j;
    } else {
      buffer_.push_back({a.Y(i++), b.Y(j++)});
    }
  }
  const size_t stride = buffer_.size() / kMaxXYPoints + 1;
  QList<QPointF> points;
  double left = kInfinity, right = -kInfinity;
  for (size_t k = 0; k < buffer_.size(); k += stride) {
    const PlotPoint& p = buffer_[k];
    points.append(QPointF(p.x, p.y));
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  xyLine_->setPen(QPen(ColorOf(second), 1));
  xyLine_->replace(points);
  xyLine_->show();
  const std::pair<double, double> x = Padded(left, right);
  SetRange(bottom_.axis, x.first, x.second);
  bottom_.axis->setTitleText(Latin1(model_.Series(first).name) + QStringLiteral(" (y: ") +
                             Latin1(model_.Series(second).name) + QStringLiteral(")"));
}

int PlotPane::PointsShown(int index) const {
  if (index < 0 || index >= static_cast<int>(pointsShown_.size())) return 0;
  return pointsShown_[static_cast<size_t>(index)];
}

std::pair<double, double> PlotPane::YRange() const { return {yAxis_->min(), yAxis_->max()}; }

void PlotPane::DrawMarkers() {
  std::vector<double> xs;
  std::vector<QString> labels;
  if (!xyMode_->isChecked()) {
    const size_t count = Paused() ? std::min(frozenMarkers_, model_.Markers().size()) : model_.Markers().size();
    for (size_t k = 0; k < count; ++k) {
      const PlotMarker& m = model_.Markers()[k];
      const double x = bottom_.source == PlotSource::Console ? m.consoleX : m.watchX;
      if (x < bottom_.shown.first || x > bottom_.shown.second) continue;
      xs.push_back(x);
      labels.push_back(m.cause == RestartCause::Reset ? QStringLiteral("reset") : QStringLiteral("download"));
    }
  }
  view_->SetMarkers(std::move(xs), std::move(labels));
}

int PlotPane::MarkersShown() const { return view_->MarkerCount(); }

// Paused: the bar spans the bottom axis' history, its value the view's end.
void PlotPane::UpdateScrollBar() {
  double first = 0, last = 0;
  scrolling_ = true;
  if (Paused() && History(bottom_, first, last)) {
    const double span = Span();
    const int low = static_cast<int>(std::clamp(first + span - 1, -2e9, 2e9));
    const int high = std::max(low, static_cast<int>(std::clamp(last, -2e9, 2e9)));
    scroll_->setRange(low, high);
    scroll_->setPageStep(static_cast<int>(std::clamp(span, 1.0, 2e9)));
    scroll_->setSingleStep(std::max(1, static_cast<int>(span / 10)));
    scroll_->setValue(static_cast<int>(std::clamp(bottom_.pausedEnd, -2e9, 2e9)));
  } else {
    scroll_->setRange(0, 0);
  }
  scrolling_ = false;
}

void PlotPane::ShowStatus() {
  QString text = QStringLiteral("%1 series, %2 samples").arg(model_.SeriesCount()).arg(model_.SampleCount());
  if (model_.Dropped() > 0)
    text += QStringLiteral("; %1 values dropped (at most %2 series of each source, %3 numbers a line)")
                .arg(model_.Dropped())
                .arg(kMaxConsoleSeries)
                .arg(kMaxValuesPerLine);
  if (Paused()) text = QStringLiteral("Paused: ") + text;
  status_->setText(text);
}

}  // namespace volmar::debugger::ui
