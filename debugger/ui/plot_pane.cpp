// The plot pane: controls, the chart, the frame timer and the drawing of
// the model's series, XY pairs and markers.
#include "plot_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plot_csv.h"
#include "user_dialogs.h"

namespace volmar::debugger::ui {

namespace {

constexpr int kLegendWidth = 160;
constexpr int kChartMinHeight = 140;
// Refresh passes this as the column count while the plot area is still one pixel wide or less.
constexpr int kFallbackColumns = 1000;  // columns before the chart has its size
constexpr int kMaxTicks = 6;            // an axis' most ticks
constexpr int kRowSpacing = 4;          // between the groups of the controls' row
// For example, a y range of 0 to 10 is padded to -0.5 to 10.5.
constexpr double kYMargin = 0.05;       // of the y range, above and below
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One colour per series (by its index), distinct on a white background.
const QColor kColors[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf), QColor(0x39, 0x3b, 0x79), QColor(0xad, 0x49, 0x4a),
    QColor(0x63, 0x79, 0x39), QColor(0x8c, 0x6d, 0x31), QColor(0x7b, 0x41, 0x73), QColor(0x31, 0x82, 0xbd),
};
// There are 16 colours, so ColorOf(17) wraps around to kColors[1].
constexpr int kColorCount = sizeof kColors / sizeof kColors[0];

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QColor ColorOf(int index) { return kColors[index % kColorCount]; }

// A solid 12x12 square used as a legend row's icon.
QIcon Swatch(const QColor& color) {
  QPixmap p(12, 12);
  p.fill(color);
  return QIcon(p);
}

// [low, high] widened a little, never empty.
std::pair<double, double> Padded(double low, double high) {
  // The negated test also catches NaN and the untouched (infinity, -infinity) pair left when no
  // point was seen; both give [0, 1].
  if (!(low <= high)) return {0.0, 1.0};
  // A flat or nearly flat range is padded by at least 1. Low = high = 5 gives pad max(1, 0.5) = 1,
  // so [4, 6]; high = 50 gives pad 5, so [45, 55].
  if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) {
    const double pad = std::max(1.0, std::fabs(high) * 0.1);
    return {low - pad, high + pad};
  }
  const double margin = (high - low) * kYMargin;
  return {low - margin, high + margin};
}

// The axis shows [low, high] with at most `ticks` ticks at round numbers
// (multiples of 1, 2 or 5 times a power of ten), each label with as many
// decimals as the step needs: short labels, that the chart need not cut.
void SetRange(QValueAxis* axis, double low, double high, int ticks = kMaxTicks) {
  axis->setRange(low, high);
  const double raw = (high - low) / std::max(1, ticks);
  // A zero span or a non-finite step sets only the range and leaves the previous tick interval and
  // label format in place.
  if (!(raw > 0) || !std::isfinite(raw)) return;
  // This is the power of ten at or below raw. For raw 0.34 the power is 0.1 and the loop picks 5 x
  // 0.1 = 0.5. For raw 6.17 (0 to 37 with 6 ticks) none of 1, 2 or 5 is large enough, so the step
  // stays 10.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * power;
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) {
      step = m * power;
      break;
    }
  axis->setTickInterval(step);
  const double largest = std::max(std::fabs(low), std::fabs(high));
  // A step of 0.5 gives floor(-0.301) = -1, so one decimal; 0.02 gives two; 10 gives zero after
  // the clamp. The 1e-9 keeps a step like 0.1 at one decimal when log10 comes out a hair below -1.
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
  // Values of magnitude 1e7 or more, or steps below 1e-6, switch to three significant digits, so
  // labels stay short.
  axis->setLabelFormat(largest >= 1e7 || step < 1e-6 ? QStringLiteral("%.3g")
                                                     : QStringLiteral("%.") + QString::number(decimals) + "f");
}

// Accepts only a finite number after trimming; on failure `value` is left untouched and false is
// returned.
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

// The two vectors are paired by index: drawForeground reads markerTexts_[i] for each marker x, so
// the labels must be at least as many as the xs.
void PlotChartView::SetMarkers(std::vector<double> xs, std::vector<QString> labels) {
  markerXs_ = std::move(xs);
  markerTexts_ = std::move(labels);
  // Asks only for a repaint; the lines are drawn in drawForeground.
  viewport()->update();
}

void PlotChartView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
  // Draws nothing without markers, without a horizontal value axis, or with an empty axis range,
  // which would otherwise divide by zero below.
  if (markerXs_.empty() || axis == nullptr || !(axis->max() > axis->min())) return;
  const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
  painter->save();
  QPen pen(QColor(0x60, 0x60, 0x60));
  pen.setStyle(Qt::DashLine);
  painter->setPen(pen);
  for (size_t i = 0; i < markerXs_.size(); ++i) {
    // This maps linearly onto the plot area. With an axis of 0 to 100 and an area starting at 50
    // that is 400 wide, a marker at 25 lands at px 150.
    const double px = area.left() + (markerXs_[i] - axis->min()) / (axis->max() - axis->min()) * area.width();
    painter->drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
    // The label sits 3 px right of its line, its baseline one font ascent below the plot area's
    // top.
    painter->drawText(QPointF(px + 3, area.top() + painter->fontMetrics().ascent() + 1), markerTexts_[i]);
  }
  painter->restore();
}

// Each event with a vertical delta becomes exactly one zoom step, +1 for a positive delta and -1
// for a negative one, whatever its size. Purely horizontal wheel events go to QChartView.
void PlotChartView::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy == 0) return QChartView::wheelEvent(event);
  Q_EMIT Zoom(dy > 0 ? 1 : -1);
  event->accept();
}

// ---- OverflowRow ---------------------------------------------------------------------------

OverflowRow::OverflowRow(QWidget* parent) : QWidget(parent) {
  setObjectName("PlotControls");
  // The button stays hidden until Relayout finds a group that does not fit.
  more_ = new QToolButton(this);
  more_->setObjectName("PlotMoreB");
  more_->setText(QStringLiteral("\u00bb"));
  more_->setToolTip(QStringLiteral("The controls that do not fit"));
  more_->setAutoRaise(true);
  more_->hide();
  // A child frame with the Qt::Popup flag opens as its own pop-up window; it holds the groups that
  // are moved out of the row.
  popup_ = new QFrame(this, Qt::Popup);
  popup_->setObjectName("PlotMorePopup");
  popup_->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(popup_);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(2);
  connect(more_, &QToolButton::clicked, this, &OverflowRow::ShowPopup);
  // With an Ignored horizontal policy the parent layout can give the row any width; Relayout then
  // decides which groups stay visible.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The group is reparented into the row and placed at once; groups keep the order in which they
// were added.
void OverflowRow::AddGroup(QWidget* group) {
  group->setParent(this);
  groups_.push_back(group);
  Relayout();
}

// Each group counts its width plus kRowSpacing, the last one included. The height is the tallest
// of the groups and the button.
QSize OverflowRow::sizeHint() const {
  int width = 0, height = more_->sizeHint().height();
  for (QWidget* g : groups_) {
    width += g->sizeHint().width() + kRowSpacing;
    height = std::max(height, g->sizeHint().height());
  }
  return QSize(width, height);
}

// The row can shrink down to the "»" button alone, with every group in the popup.
QSize OverflowRow::minimumSizeHint() const { return QSize(more_->sizeHint().width(), sizeHint().height()); }

void OverflowRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void OverflowRow::Relayout() {
  // As many groups as fit, the button's room kept when not all do.
  const int all = sizeHint().width();
  // When everything fits, the whole width is used. Otherwise the button's width plus spacing is
  // kept free. At width 500 with groups 200, 180 and 150 and a 24 px button, all = 542, so room =
  // 472. The first two fit (x ends at 388) and the third would reach 538, so fit = 2.
  const int room = all <= width() ? width() : width() - more_->sizeHint().width() - kRowSpacing;
  int x = 0, fit = 0;
  for (QWidget* g : groups_) {
    const int w = g->sizeHint().width();
    // Stops at the first group that does not fit, so a later narrower group never enters the row
    // ahead of one that went to the popup.
    if (x + w > room) break;
    x += w + kRowSpacing;
    ++fit;
  }
  // The cast relies on the popup's layout being the QVBoxLayout made in the constructor.
  auto* column = static_cast<QVBoxLayout*>(popup_->layout());
  x = 0;
  for (int i = 0; i < static_cast<int>(groups_.size()); ++i) {
    QWidget* g = groups_[static_cast<size_t>(i)];
    const QSize size = g->sizeHint();
    if (i < fit) {
      // A group coming back from the popup is first taken out of the popup's column.
      if (g->parentWidget() != this) {
        column->removeWidget(g);
        g->setParent(this);
      }
      // The row has no layout of its own: groups are placed by hand, left to right, centred
      // vertically.
      g->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
      g->show();
      x += size.width() + kRowSpacing;
    } else if (g->parentWidget() != popup_) {
      g->setParent(popup_);
      column->addWidget(g);
      // setParent leaves a widget hidden, so each moved group is shown again.
      g->show();
    }
  }
  inRow_ = fit;
  const bool overflow = fit < static_cast<int>(groups_.size());
  const QSize b = more_->sizeHint();
  // The button is pinned to the right edge and raised above any group it might overlap.
  more_->setGeometry(width() - b.width(), (height() - b.height()) / 2, b.width(), b.height());
  more_->setVisible(overflow);
  more_->raise();
  // The popup closes once every group fits in the row again.
  if (!overflow) popup_->hide();
}

void OverflowRow::ShowPopup() {
  // Sizing first gives the popup's width and height for the groups it holds now, which the
  // positioning below needs.
  popup_->adjustSize();
  // The popup opens below the button, its right edge under the button's right edge.
  QPoint at = more_->mapToGlobal(QPoint(more_->width(), more_->height())) - QPoint(popup_->width(), 0);
  if (const QScreen* screen = more_->screen()) {
    const QRect free = screen->availableGeometry();
    // Keeps the popup within the screen's free area horizontally; the max() leaves it at the left
    // edge when it is wider than that area.
    at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - popup_->width())));
    // When it would run past the bottom of the free area, it opens above the button instead.
    if (at.y() + popup_->height() > free.bottom()) at.setY(more_->mapToGlobal(QPoint(0, 0)).y() - popup_->height());
  }
  popup_->move(at);
  popup_->show();
}

// ---- PlotPane: setup ------------------------------------------------------------------------

PlotPane::PlotPane(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName("PlotPane");
  setMinimumHeight(kMinHeight);
  // BuildChart comes first because it creates view_, which the middle row below adds.
  BuildChart();
  legend_ = new QListWidget(this);
  legend_->setObjectName("PlotLegendL");
  legend_->setFixedWidth(kLegendWidth);
  legend_->setToolTip(QStringLiteral("Series: uncheck one to hide it"));
  // Checking or unchecking a legend row redraws through LegendChanged; SyncSeries blocks this
  // signal while adding rows.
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

  // The two save dialogs are made once and kept. The export clicks run them through dialogs_.Exec,
  // so a test's DialogRunner can drive them by their object names.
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
  // The timer is started only in showEvent and stopped in hideEvent, so a hidden pane does no
  // drawing.
  frameTimer_->setInterval(kFrameMs);
  connect(frameTimer_, &QTimer::timeout, this, &PlotPane::Tick);
}

PlotPane::~PlotPane() = default;

// Seconds on the steady clock since the first call. While startMs_ is negative, the first call
// sets it and returns 0. A first call at 5000 ms and a later one at 6250 ms give 0 and then 1.25.
double PlotPane::Now() {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  if (startMs_ < 0) startMs_ = now;
  return static_cast<double>(now - startMs_) / 1000;
}

void PlotPane::BuildChart() {
  chart_ = new QChart;
  // The chart's own legend is shown only while PlotImage renders the picture, at the bottom; on
  // screen the list beside the chart serves as the legend.
  chart_->legend()->hide();
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->setBackgroundRoundness(0);
  // Without animation, each Refresh shows its new points and ranges at once.
  chart_->setAnimationOptions(QChart::NoAnimation);
  auto axis = [this](Qt::Alignment where, const char* name) {
    auto* a = new QValueAxis;
    a->setObjectName(QString::fromLatin1(name));
    a->setLabelFormat(QStringLiteral("%.10g"));
    a->setTickType(QValueAxis::TicksDynamic);
    // With dynamic ticks anchored at 0, ticks fall on multiples of the interval that SetRange
    // chooses.
    a->setTickAnchor(0);
    a->setTruncateLabels(false);  // FitTicks keeps them apart
    chart_->addAxis(a, where);
    return a;
  };
  bottomAxis_ = axis(Qt::AlignBottom, "PlotBottomAxis");
  topAxis_ = axis(Qt::AlignTop, "PlotTopAxis");
  // PlaceAxes shows the top axis only when the watch has its own x axis in number mode.
  topAxis_->setVisible(false);
  yAxis_ = axis(Qt::AlignLeft, "PlotYAxis");
  // The single series reused for XY mode; DrawXY fills it and every other mode hides it.
  xyLine_ = new QLineSeries;
  xyLine_->setObjectName("PlotXYSeries");
  chart_->addSeries(xyLine_);
  xyLine_->attachAxis(bottomAxis_);
  xyLine_->attachAxis(yAxis_);
  xyLine_->setPen(QPen(ColorOf(0), 1));
  xyLine_->hide();
  view_ = new PlotChartView(chart_, this);
  connect(view_, &PlotChartView::Zoom, this, &PlotPane::ZoomBy);
}

QPushButton* PlotPane::Button(QWidget* parent, const char* caption, const char* name, void (PlotPane::*handler)()) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Without autoDefault, Enter in one of the pane's line edits does not press these buttons;
  // TabFocus keeps a click from taking the keyboard focus.
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::TabFocus);
  // The handler is a member pointer called on this pane, so every button and menu item shares one
  // helper.
  connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  return b;
}

QAction* PlotPane::MenuItem(QMenu* menu, const char* caption, const char* name, void (PlotPane::*handler)()) {
  QAction* a = menu->addAction(QString::fromLatin1(caption));
  a->setObjectName(QString::fromLatin1(name));
  connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return a;
}

// The controls in groups, in a row that keeps the groups it has no room
// for behind its "»" button.
OverflowRow* PlotPane::BuildControls() {
  controls_ = new OverflowRow(this);
  // Each group is a widget with its own horizontal layout; OverflowRow moves whole groups between
  // the row and its popup.
  auto group = [this] {
    auto* g = new QWidget(controls_);
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    return std::make_pair(g, row);
  };
  auto label = [](QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); };

  // What is shown and how much of it.
  auto [view, viewRow] = group();
  viewRow->addWidget(label(view, "Show:"));
  sourceBox_ = new QComboBox(view);
  sourceBox_->setObjectName("PlotSourceB");
  sourceBox_->addItems({QStringLiteral("Console"), QStringLiteral("Watch"), QStringLiteral("Console and watch")});
  sourceBox_->setToolTip(QStringLiteral("The console's numbers, the watched variables, or both"));
  connect(sourceBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The combo's index is cast straight to PlotSources, so the item order must match that enum's
    // order; the same holds for the x axis box and PlotXAxis.
    viewport_.SetSources(static_cast<PlotSources>(i));
    Changed();
  });
  viewRow->addWidget(sourceBox_);
  viewRow->addWidget(label(view, " X:"));
  xAxisBox_ = new QComboBox(view);
  xAxisBox_->setObjectName("PlotXAxisB");
  xAxisBox_->addItems({QStringLiteral("Number"), QStringLiteral("Time")});
  xAxisBox_->setToolTip(
      QStringLiteral("The x axis: the number of the console line or of the step, or the seconds since the run began"));
  connect(xAxisBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    viewport_.SetXAxis(static_cast<PlotXAxis>(i));
    Changed();
  });
  viewRow->addWidget(xAxisBox_);
  viewRow->addWidget(label(view, " Window:"));
  windowBox_ = new QSpinBox(view);
  windowBox_->setObjectName("PlotWindowE");
  windowBox_->setRange(PlotViewport::kMinWindow, PlotViewport::kMaxWindow);
  // The spin box's range and start value come from the viewport, so the two agree before any
  // change.
  windowBox_->setValue(viewport_.Window());
  windowBox_->setSingleStep(50);
  windowBox_->setSuffix(QStringLiteral(" points"));
  // Typing emits no value until editing ends, so each keystroke does not resize the window.
  windowBox_->setKeyboardTracking(false);
  connect(windowBox_, &QSpinBox::valueChanged, this, [this](int value) {
    viewport_.SetWindow(value);
    Changed();
  });
  viewRow->addWidget(windowBox_);
  pauseButton_ = new QPushButton(QStringLiteral("Pause"), view);
  pauseButton_->setObjectName("PlotPauseB");
  pauseButton_->setAutoDefault(false);
  // Being checkable lets PauseToggled receive the paused state as the toggled flag.
  pauseButton_->setCheckable(true);
  pauseButton_->setToolTip(QStringLiteral("Pause: keep the view while samples still arrive; scroll and zoom"));
  connect(pauseButton_, &QPushButton::toggled, this, &PlotPane::PauseToggled);
  viewRow->addWidget(pauseButton_);
  controls_->AddGroup(view);

  // The y scale and XY.
  auto [scale, scaleRow] = group();
  autoScale_ = new QCheckBox(QStringLiteral("Auto scale"), scale);
  autoScale_->setObjectName("PlotAutoScaleC");
  autoScale_->setChecked(true);
  connect(autoScale_, &QCheckBox::toggled, this, &PlotPane::ScaleChanged);
  scaleRow->addWidget(autoScale_);
  scaleRow->addWidget(label(scale, " Y:"));
  auto yField = [&](const char* name, const char* text, const char* tip) {
    auto* e = new QLineEdit(QString::fromLatin1(text), scale);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(70);
    e->setToolTip(QString::fromLatin1(tip));
    // The fields start disabled because auto scale starts checked; ScaleChanged enables them when
    // it is unchecked.
    e->setEnabled(false);
    connect(e, &QLineEdit::editingFinished, this, &PlotPane::ScaleChanged);
    return e;
  };
  yMin_ = yField("PlotYMinE", "0", "The lowest y shown (without auto scale)");
  scaleRow->addWidget(yMin_);
  scaleRow->addWidget(label(scale, "to"));
  yMax_ = yField("PlotYMaxE", "100", "The highest y shown (without auto scale)");
  scaleRow->addWidget(yMax_);
  xyMode_ = new QCheckBox(QStringLiteral("XY"), scale);
  xyMode_->setObjectName("PlotXYC");
  xyMode_->setToolTip(QStringLiteral("The first series shown against the second"));
  connect(xyMode_, &QCheckBox::toggled, this, [this](bool on) {
    viewport_.SetXY(on);
    Changed();
  });
  scaleRow->addWidget(xyMode_);
  controls_->AddGroup(scale);

  // The samples: forget them, or take them out.
  auto [data, dataRow] = group();
  dataRow->addWidget(Button(data, "Clear", "PlotClearB", &PlotPane::ClearClick));
  exportButton_ = new QToolButton(data);
  exportButton_->setObjectName("PlotExportB");
  exportButton_->setText(QStringLiteral("Export"));
  exportButton_->setToolTip(QStringLiteral("Copy the samples in view, or export the samples or the picture"));
  exportButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(exportButton_);
  menu->setObjectName("PlotExportMenu");
  MenuItem(menu, "Copy the Samples in View", "PlotCopy1", &PlotPane::CopyClick);
  MenuItem(menu, "Samples as CSV...", "PlotExportCsv1", &PlotPane::ExportCsvClick);
  MenuItem(menu, "Plot as PNG...", "PlotExportPng1", &PlotPane::ExportPngClick);
  exportButton_->setMenu(menu);
  dataRow->addWidget(exportButton_);
  controls_->AddGroup(data);
  return controls_;
}

// The scroll bar and zoom of a paused view, and the status line.
QWidget* PlotPane::BuildViewRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollBar(Qt::Horizontal, row);
  scroll_->setObjectName("PlotScrollS");
  // Usable only while paused; PauseToggled enables it.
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

void PlotPane::PauseToggled(bool paused) {
  // The button reads "Resume" while paused, and the scroll bar is usable only then.
  pauseButton_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  scroll_->setEnabled(paused);
  viewport_.SetPaused(paused, model_);
  Changed();
}

// Live, the window halves or doubles (the spin box follows); paused, the
// view does.
void PlotPane::ZoomBy(int steps) {
  viewport_.Zoom(steps, model_);
  if (!viewport_.Paused()) {
    // Blocking the spin box keeps its valueChanged from calling SetWindow and Changed a second
    // time for the same zoom.
    const QSignalBlocker quiet(windowBox_);
    windowBox_->setValue(viewport_.Window());
  }
  Changed();
}

void PlotPane::Scrolled(int value) {
  // scrolling_ is set while UpdateScrollBar changes the bar, so those changes are not taken for
  // the user scrolling.
  if (scrolling_ || !Paused()) return;
  viewport_.ScrollTo(value, model_);
  Changed();
}

void PlotPane::ScaleChanged() {
  // The manual y bounds are editable only without auto scale; Refresh reads them when it draws.
  yMin_->setEnabled(!autoScale_->isChecked());
  yMax_->setEnabled(!autoScale_->isChecked());
  Changed();
}

void PlotPane::LegendChanged(QListWidgetItem*) { Changed(); }

void PlotPane::ClearClick() {
  model_.Clear();
  for (QLineSeries* line : lines_) {
    // removeSeries hands each series back to the caller, so it is deleted here.
    chart_->removeSeries(line);
    delete line;
  }
  // lines_, pointsShown_ and the legend rows are emptied together. SyncSeries then builds them
  // again from index 0, keeping index i equal to the model's series i.
  lines_.clear();
  pointsShown_.clear();
  legend_->clear();
  Changed();
}

std::string PlotPane::SamplesInView() const {
  std::string text;
  for (const PlotViewport::Axis* a : {&viewport_.Bottom(), &viewport_.Top()})
    if (a->used) {
      // Each used axis gives one tab-separated table from the first x in view up to the last x
      // drawn, bottom axis first.
      const std::string table = model_.Csv(a->source, '\t', a->shown.first, viewport_.LastDrawnX(*a));
      // A newline separates two tables only when both are non-empty; an empty table adds nothing.
      text += text.empty() || table.empty() ? table : "\n" + table;
    }
  return text;
}

void PlotPane::CopySamples() { QApplication::clipboard()->setText(Latin1(SamplesInView())); }

// Every sample of the sources shown.
bool PlotPane::ExportCsv(const QString& path) {
  std::string text;
  for (PlotSource s : {PlotSource::Console, PlotSource::Watch}) {
    if (!viewport_.SourceShown(s)) continue;
    // Comma-separated, with an infinite x range so the whole recorded history is written, console
    // first, then watch.
    const std::string table = model_.Csv(s, ',', -kInfinity, kInfinity);
    text += text.empty() || table.empty() ? table : "\n" + table;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
  // The file is closed before its error state is checked, so a failure while flushing also makes
  // the export fail.
  file.close();
  // False for a short write or any file error, as well as for a file that could not be opened.
  return written == static_cast<qint64>(text.size()) && file.error() == QFileDevice::NoError;
}

// The pane's legend is a list beside the chart: for the picture the
// chart's own legend names the series drawn, below the plot.
QImage PlotPane::PlotImage() {
  QLegend* legend = chart_->legend();
  legend->show();
  // Only series that are visible and have points get a legend entry, so hidden and empty lines are
  // left out of the picture. The cast holds because every series added to the chart is a
  // QLineSeries.
  for (QLegendMarker* marker : legend->markers())
    marker->setVisible(marker->series()->isVisible() &&
                       !static_cast<QLineSeries*>(marker->series())->points().isEmpty());
  chart_->layout()->activate();  // the plot makes room for the legend now, not at the next event
  // Redrawn for the smaller plot area before grabbing; the same steps afterwards restore the
  // on-screen layout.
  Refresh();
  const QImage image = view_->grab().toImage();
  legend->hide();
  chart_->layout()->activate();
  Refresh();
  return image;
}

bool PlotPane::ExportPng(const QString& path) { return PlotImage().save(path, "PNG"); }

void PlotPane::ExportCsvClick() {
  // Returns quietly when the dialog is cancelled or yields no file; a write failure is reported
  // over the pane.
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
  // Forces a full redraw on the first tick after showing, even when no sample has arrived.
  viewChanged_ = true;
  frameTimer_->start();
}

void PlotPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frameTimer_->stop();
}

void PlotPane::Tick() {
  // Redraws only when the model's revision moved since the last drawing or a view setting changed.
  if (model_.Revision() != drawnRevision_ || viewChanged_) Refresh();
}

void PlotPane::Refresh() {
  // The order matters. Series must exist before PlaceAxes attaches their x axes. The axes and
  // viewport must be placed before drawing reads the shown ranges. The y range needs the low and
  // high found while drawing, and the markers need bottomShown_.
  SyncSeries();
  PlaceAxes();
  // The plot area's width in pixels becomes the column count passed to the model's decimation.
  const int width = static_cast<int>(chart_->plotArea().width());
  double low = kInfinity, high = -kInfinity;
  if (viewport_.XY()) {
    // In XY mode every ordinary line is hidden and counts as showing no points.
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
  // Manual bounds apply only when auto scale is off, both fields parse as finite numbers and min
  // is below max. Otherwise the padded automatic range stays, so "abc" or 5 to 5 falls back to
  // auto.
  if (!autoScale_->isChecked() && ReadDouble(yMin_, yLow) && ReadDouble(yMax_, yHigh) && yLow < yHigh)
    y = {yLow, yHigh};
  yAxis_->setRange(y.first, y.second);
  FitTicks();
  DrawMarkers();
  UpdateScrollBar();
  ShowStatus();
  drawnRevision_ = model_.Revision();
  viewChanged_ = false;
}

// As many ticks as the axis' length has room for: a label's height apart
// and more on the y axis, its width and more on an x axis.  Qt Charts
// gives the x axes together at most 40% of the chart's height and cuts
// their texts to "..." past that: in a short chart the x axes' titles go
// first (the legend still says which series are the watch's).
void PlotPane::FitTicks() {
  constexpr double kAxesShare = 0.4;
  const QFontMetrics metrics(yAxis_->labelsFont());
  const QFontMetrics titleMetrics(bottomAxis_->titleFont());
  const int xAxes = topAxis_->isVisible() ? 2 : 1;
  // Titles are shown only when 40% of the view's height holds, for each visible x axis, a label, a
  // title and 12 px. With 16 px fonts and one axis that is 44 px, so a view 110 px high still
  // shows them.
  const bool titles = view_->height() * kAxesShare >= xAxes * (metrics.height() + titleMetrics.height() + 12);
  for (QValueAxis* axis : {bottomAxis_, topAxis_}) axis->setTitleVisible(titles);
  const QRectF area = chart_->plotArea();
  auto ticks = [](double length, double label) {
    // One tick per 2.2 label sizes, from 1 to 6. A 300 px high plot with 16 px labels gives 300 /
    // 35.2 = 8, clamped to 6.
    return std::clamp(static_cast<int>(length / (label * 2.2)), 1, kMaxTicks);
  };
  SetRange(yAxis_, yAxis_->min(), yAxis_->max(), ticks(area.height(), metrics.height()));
  // A sample label of this width stands for an x axis label when spacing the x ticks.
  const double xLabel = metrics.horizontalAdvance(QStringLiteral("-0000.00"));
  for (QValueAxis* axis : {bottomAxis_, topAxis_})
    if (axis->isVisible()) SetRange(axis, axis->min(), axis->max(), ticks(area.width(), xLabel));
}

// A chart series and a legend row for each model series that came since.
void PlotPane::SyncSeries() {
  // Starts at lines_.size(), so each model series gets its chart line and legend row once, at the
  // same index.
  for (int i = static_cast<int>(lines_.size()); i < model_.SeriesCount(); ++i) {
    const PlotSeries& s = model_.Series(i);
    const QString name = Latin1(s.name) + (s.source == PlotSource::Watch ? QStringLiteral(" (watch)") : QString());
    auto* line = new QLineSeries;
    line->setName(name);
    line->setPen(QPen(ColorOf(i), 1));
    chart_->addSeries(line);
    // Only the y axis is attached here; PlaceAxes attaches the x axis that matches the series'
    // source.
    line->attachAxis(yAxis_);
    lines_.push_back(line);
    pointsShown_.push_back(0);
    auto* item = new QListWidgetItem(Swatch(ColorOf(i)), name);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(Qt::UserRole, i);
    // Blocked so that adding the checked row does not run LegendChanged.
    const QSignalBlocker quiet(legend_);
    legend_->addItem(item);
  }
  // The legend lists the series of the sources shown.
  for (int i = 0; i < legend_->count(); ++i)
    legend_->item(i)->setHidden(!viewport_.SourceShown(model_.Series(i).source));
}

bool PlotPane::SeriesShown(int index) const {
  // The legend row index equals the series index, as SyncSeries builds them in step.
  return viewport_.SourceShown(model_.Series(index).source) && legend_->item(index)->checkState() == Qt::Checked;
}

QValueAxis* PlotPane::ChartAxisOf(PlotSource source) const {
  // On a time axis every series shares the bottom axis; otherwise a series goes on whichever axis
  // the viewport gives its source.
  if (TimeAxis()) return bottomAxis_;
  return &viewport_.AxisOf(source) == &viewport_.Bottom() ? bottomAxis_ : topAxis_;
}

// On a time axis a sample number becomes its time from the model; DrawSeries drops points whose
// placed x is not finite.
double PlotPane::Place(PlotSource source, double x) const { return TimeAxis() ? model_.TimeAt(source, x) : x; }

// The viewport decides what is in view, in sample numbers; on a time axis
// the bottom axis spans the times of what is in view of either source.
void PlotPane::PlaceAxes() {
  viewport_.Place(model_);
  const PlotViewport::Axis& bottom = viewport_.Bottom();
  const PlotViewport::Axis& top = viewport_.Top();
  const bool time = TimeAxis();
  topAxis_->setVisible(top.used && !time);
  for (size_t i = 0; i < lines_.size(); ++i) {
    QValueAxis* want = ChartAxisOf(model_.Series(static_cast<int>(i)).source);
    QLineSeries* line = lines_[i];
    // Detaching every other horizontal axis before attaching the wanted one keeps each line on
    // exactly one x axis when its source moves between axes.
    for (QAbstractAxis* a : line->attachedAxes())
      if (a->orientation() == Qt::Horizontal && a != want) line->detachAxis(a);
    if (!line->attachedAxes().contains(want)) line->attachAxis(want);
  }
  if (viewport_.XY()) return;  // DrawXY sets the bottom axis
  const auto title = [](PlotSource source) {
    return QString::fromLatin1(source == PlotSource::Console ? kConsoleXName : kWatchXName);
  };
  if (!time) {
    bottomShown_ = bottom.shown;
    // topShown_ is zeroed when the top axis is not used.
    topShown_ = top.used ? top.shown : std::make_pair(0.0, 0.0);
    bottomAxis_->setTitleText(title(bottom.source));
    topAxis_->setTitleText(title(PlotSource::Watch));
    bottomAxis_->setRange(bottomShown_.first, bottomShown_.second);
    if (top.used) topAxis_->setRange(topShown_.first, topShown_.second);
    return;
  }
  double first = kInfinity, last = -kInfinity;
  for (const PlotViewport::Axis* a : {&bottom, &top}) {
    if (!a->used) continue;
    first = std::min(first, model_.TimeAt(a->source, a->shown.first));
    last = std::max(last, model_.TimeAt(a->source, viewport_.LastDrawnX(*a)));
  }
  const bool known = first <= last;
  // A span under 1 ms is widened by half a second on each side, so both ends at 2.0 give [1.5,
  // 2.5]. With no time recorded the axis shows [0, 1] and its title says so.
  bottomShown_ = known ? (last - first < 1e-3 ? std::make_pair(first - 0.5, last + 0.5) : std::make_pair(first, last))
                       : std::make_pair(0.0, 1.0);
  topShown_ = {0, 0};
  bottomAxis_->setTitleText(known ? QString::fromLatin1(kTimeColumnName)
                                  : QString::fromLatin1(kTimeColumnName) + QStringLiteral(": none recorded"));
  bottomAxis_->setRange(bottomShown_.first, bottomShown_.second);
}

void PlotPane::DrawSeries(int columns, double& low, double& high) {
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    QLineSeries* line = lines_[static_cast<size_t>(i)];
    if (!SeriesShown(i)) {
      // A hidden series is cleared only once; later ticks find it already invisible and do
      // nothing.
      if (line->isVisible()) {
        line->clear();
        line->hide();
      }
      pointsShown_[static_cast<size_t>(i)] = 0;
      continue;
    }
    const PlotSource source = model_.Series(i).source;
    const PlotViewport::Axis& a = viewport_.AxisOf(source);
    buffer_.clear();
    model_.Series(i).samples.Decimate(a.shown.first, viewport_.LastDrawnX(a), columns, buffer_);
    while (Paused() && !buffer_.empty() && buffer_.back().x > a.frozenLast) buffer_.pop_back();
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(buffer_.size()));
    for (const PlotPoint& p : buffer_) {
      const double x = Place(source, p.x);
      if (!std::isfinite(x)) continue;
      points.append(QPointF(x, p.y));
      // Only points inside the shown x range set the y range; decimated points drawn past either
      // edge do not stretch the scale.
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
  // Stops as soon as a partner is found. With series 0 (console, hidden), 1 (console), 2 (watch)
  // and 3 (console), first is 1 and second is 3.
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
    bottomAxis_->setTitleText(QStringLiteral("XY: two series of one source are needed"));
    return;
  }
  const SampleRing& a = model_.Series(first).samples;
  const SampleRing& b = model_.Series(second).samples;
  const PlotViewport::Axis& axis = viewport_.AxisOf(model_.Series(first).source);
  buffer_.clear();
  size_t i = a.LowerBound(axis.shown.first), j = b.LowerBound(axis.shown.first);
  const double end = viewport_.LastDrawnX(axis);
  // This is a merge over the two rings in x order: only samples with equal x pair up. A at x 1, 2,
  // 4 and b at x 2, 3, 4 give pairs at 2 and 4. Each pair stores a's value as x and b's as y.
  while (i < a.Size() && j < b.Size() && a.X(i) <= end && b.X(j) <= end) {
    if (a.X(i) < b.X(j)) {
      ++i;
    } else if (b.X(j) < a.X(i)) {
      ++j;
    } else {
      buffer_.push_back({a.Y(i++), b.Y(j++)});
    }
  }
  // Below kMaxXYPoints pairs the stride is 1 and every pair is drawn; at exactly kMaxXYPoints it
  // becomes 2, and the drawn count never exceeds kMaxXYPoints.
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
  const QString title =
      Latin1(model_.Series(first).name) + QStringLiteral(" (y: ") + Latin1(model_.Series(second).name) + ")";
  xyLine_->setName(title);
  xyLine_->setPen(QPen(ColorOf(second), 1));
  xyLine_->replace(points);
  xyLine_->show();
  // The x range comes from the first series' values; with no pairs, Padded gives [0, 1].
  bottomShown_ = Padded(left, right);
  bottomAxis_->setRange(bottomShown_.first, bottomShown_.second);
  bottomAxis_->setTitleText(title);
}

int PlotPane::PointsShown(int index) const {
  // An index outside the known series gives 0.
  if (index < 0 || index >= static_cast<int>(pointsShown_.size())) return 0;
  return pointsShown_[static_cast<size_t>(index)];
}

std::pair<double, double> PlotPane::YRange() const { return {yAxis_->min(), yAxis_->max()}; }

void PlotPane::DrawMarkers() {
  std::vector<double> xs;
  std::vector<QString> labels;
  // XY mode shows no markers.
  if (!viewport_.XY()) {
    const PlotSource source = viewport_.Bottom().source;
    const size_t count = viewport_.MarkerCount(model_);
    for (size_t k = 0; k < count; ++k) {
      const PlotMarker& m = model_.Markers()[k];
      // A marker's x is taken in the bottom axis source's numbering, then moved to its time on a
      // time axis.
      const double x = Place(source, source == PlotSource::Console ? m.consoleX : m.watchX);
      // The negated test also drops a NaN x along with markers outside the bottom axis' shown
      // range.
      if (!(x >= bottomShown_.first && x <= bottomShown_.second)) continue;
      xs.push_back(x);
      labels.push_back(m.cause == RestartCause::Reset ? QStringLiteral("reset") : QStringLiteral("download"));
    }
  }
  view_->SetMarkers(std::move(xs), std::move(labels));
}

int PlotPane::MarkersShown() const { return view_->MarkerCount(); }

// Paused: the bar spans the bottom axis' history, its value the view's end.
void PlotPane::UpdateScrollBar() {
  PlotViewport::Scroll bar;
  // The guard stays set while the bar is changed, so Scrolled ignores the valueChanged this
  // causes.
  scrolling_ = true;
  if (viewport_.ScrollRange(model_, bar)) {
    // Values are clamped to about ±2e9 before the cast so they fit in an int.
    const auto whole = [](double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); };
    // max() keeps the range from being inverted when high is below low.
    scroll_->setRange(whole(bar.low), std::max(whole(bar.low), whole(bar.high)));
    scroll_->setPageStep(whole(bar.page));
    // A click on an arrow moves a tenth of a page, at least 1.
    scroll_->setSingleStep(std::max(1, whole(bar.page / 10)));
    scroll_->setValue(whole(bar.value));
  } else {
    // When ScrollRange gives nothing, the bar collapses to 0..0.
    scroll_->setRange(0, 0);
  }
  scrolling_ = false;
}

void PlotPane::ShowStatus() {
  QString text = QStringLiteral("%1 series, %2 samples").arg(model_.SeriesCount()).arg(model_.SampleCount());
  // The dropped count is shown only when some values were dropped, with the per-source series
  // limit and per-line limit that cause it.
  if (model_.Dropped() > 0)
    text += QStringLiteral("; %1 values dropped (at most %2 series of each source, %3 numbers a line)")
                .arg(model_.Dropped())
                .arg(kMaxConsoleSeries)
                .arg(kMaxValuesPerLine);
  if (Paused()) text = QStringLiteral("Paused: ") + text;
  status_->setText(text);
}

}  // namespace volmar::debugger::ui
