// PlotPane: the debugger window's plot of the program's numbers and the
// watched variables, drawn live with Qt Charts.  It holds a PlotModel (the
// data: console and watch series, markers) fed on the user-interface
// thread with the console text the console window gets, the watched
// values of every step that read them, and each reset and download; it
// only draws the model.
//
// Drawing: a frame timer (30 frames a second while the pane is shown)
// redraws when the model or the view changed.  Each shown series is
// reduced to at most two points per pixel column of the plot (its
// smallest and largest sample there) and handed to its QLineSeries with
// replace(); a marker is a dashed vertical line drawn over the plot.
//
// The view: the newest `window` samples (50 to 100,000, 500 at first) of
// the source shown (console, watch, or both: the console's line numbers
// on the bottom axis, the step numbers on the top one), or, paused, any
// part of the whole history, scrolled with the scroll bar and zoomed with
// the zoom buttons or the mouse wheel while samples still arrive.  Y is
// scaled to the samples in view, or fixed to a range typed in.  XY mode
// plots the first shown series against the second, matched by x.
#pragma once

#include <QChartView>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "plot_model.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTimer;
class QValueAxis;

namespace volmar::dialogs {
class UserDialogs;
}

namespace volmar::debugger::ui {

using volmar::dialogs::UserDialogs;


// The chart's view: draws the markers over the plot and turns the mouse
// wheel into zoom requests.
class PlotChartView final : public QChartView {
  Q_OBJECT
 public:
  explicit PlotChartView(QChart* chart, QWidget* parent = nullptr);
  // The markers' x on the bottom axis; `labels` their captions.
  void SetMarkers(std::vector<double> xs, std::vector<QString> labels);
  int MarkerCount() const { return static_cast<int>(markerXs_.size()); }

 Q_SIGNALS:
  // The wheel turned over the plot: positive zooms in.
  void Zoom(int steps);

 protected:
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::vector<double> markerXs_;      // on the bottom axis, inside its range
  std::vector<QString> markerTexts_;  // "reset" or "download"
};

class PlotPane final : public QWidget {
  Q_OBJECT
 public:
  // Which series are shown.
  enum class Sources { Console = 0, Watch = 1, Both = 2 };

  static constexpr int kMinWindow = 50;      // the window's smallest number of points
  static constexpr int kMaxWindow = 100000;  // and its largest
  static constexpr int kDefaultWindow = 500;
  static constexpr int kFrameMs = 33;         // the frame timer: 30 frames a second
  static constexpr int kMaxXYPoints = 20000;  // XY mode draws at most this many pairs (evenly picked)

  // `dialogs` shows the export file dialogs and the error boxes.
  explicit PlotPane(UserDialogs& dialogs, QWidget* parent = nullptr);
  ~PlotPane() override;

  // ---- feeding (user-interface thread) ---------------------------------------------------
  void ConsoleWrite(const std::string& text) { model_.ConsoleWrite(text); }
  void WatchValuesRead(const WatchSample& sample) { model_.AddWatchSample(sample); }
  void ProgramRestarting(RestartCause cause) { model_.Mark(cause); }
  const PlotModel& Model() const { return model_; }

  // ---- the view ------------------------------------------------------------------------------
  // Draws the model now (the frame timer does it while the pane is shown).
  void Refresh();
  // The x range shown on the bottom axis (console, or watch alone) and on
  // the top one (watch, with both shown).
  std::pair<double, double> BottomRange() const { return bottom_.shown; }
  std::pair<double, double> TopRange() const { return top_.shown; }
  std::pair<double, double> YRange() const;
  // The points handed to the chart for model series `index` (none when it is hidden or not shown).
  int PointsShown(int index) const;
  int MarkersShown() const;
  bool Paused() const;
  QChart* Chart() const { return chart_; }

  // ---- the commands (their buttons call them) -------------------------------------------
  bool ExportCsv(const QString& path);
  bool ExportPng(const QString& path);
  // The samples in view, tab-separated, to the clipboard.
  void CopySamples();
  // The samples in view as CopySamples puts them.
  std::string SamplesInView() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // One x axis and what it shows.
  struct Axis {
    PlotSource source = PlotSource::Console;  // the series on it
    QValueAxis* axis = nullptr;               // the chart's axis
    bool used = false;                        // shown in the current source choice
    double pausedEnd = 0;                     // paused: the last x in view
    double frozenLast = 0;                    // paused: the newest x when the pause began (drawn up to it)
    std::pair<double, double> shown{0, 0};    // the range drawn last
  };

  // Setup.
  QWidget* BuildControls();
  QWidget* BuildViewRow();
  void BuildChart();
  QPushButton* Button(QWidget* parent, const char* caption, const char* name, void (PlotPane::*handler)());

  // Control handlers.
  void PauseToggled(bool paused);
  void ZoomBy(int steps);
  void ZoomInClick() { ZoomBy(1); }
  void ZoomOutClick() { ZoomBy(-1); }
  void Scrolled(int value);
  void ClearClick();
  void ExportCsvClick();
  void ExportPngClick();
  void CopyClick() { CopySamples(); }
  void ScaleChanged();
  void LegendChanged(QListWidgetItem* item);
  void Changed() { viewChanged_ = true; }

  // Drawing.
  void Tick();
  void SyncSeries();     // a chart series and a legend row for every model series
  void AssignSources();  // which source each axis carries, and whether the top one is used
  void PlaceAxes();      // which axes are used, and their x ranges
  void AxisRange(Axis& a);
  void DrawSeries(int columns, double& low, double& high);
  void DrawXY(double& low, double& high);
  void DrawMarkers();
  void ShowStatus();
  void UpdateScrollBar();
  bool SourceShown(PlotSource source) const;
  bool SeriesShown(int index) const;  // its source shown and its legend row checked
  // The axis a source's series are drawn on.
  Axis& AxisOf(PlotSource source) { return source == bottom_.source || !top_.used ? bottom_ : top_; }
  // The span in x of the view: the window's points, or the zoom while paused.
  double Span() const;
  // The x of the oldest and newest sample of the axis' source (paused: up
  // to the pause); false when there is none.
  bool History(const Axis& a, double& first, double& last) const;
  // The right end of what is drawn on the axis: the view's, paused no
  // further than the pause began.
  double LastDrawnX(const Axis& a) const;

  UserDialogs& dialogs_;                // shows the file dialogs and error boxes
  PlotModel model_;                      // the samples, series and markers drawn
  std::uint64_t drawnRevision_ = ~0ull;  // the model revision drawn last
  bool viewChanged_ = true;              // a control changed the view since the last drawing
  Sources sources_ = Sources::Console;   // the Show choice
  double pausedSpan_ = kDefaultWindow;   // paused: samples in view (zoom)
  size_t frozenMarkers_ = 0;             // paused: the markers there were when the pause began
  std::vector<PlotPoint> buffer_;        // decimation output, kept between frames

  // Controls (children of the pane), by objectName.
  QComboBox* sourceBox_ = nullptr;      // PlotSourceB: console, watch, both
  QSpinBox* windowBox_ = nullptr;       // PlotWindowE: points in view, 50 to 100,000
  QPushButton* pauseButton_ = nullptr;  // PlotPauseB: checked while paused
  QPushButton* zoomIn_ = nullptr;       // PlotZoomInB
  QPushButton* zoomOut_ = nullptr;      // PlotZoomOutB
  QScrollBar* scroll_ = nullptr;        // PlotScrollS: paused, the view's end in the history
  QCheckBox* autoScale_ = nullptr;      // PlotAutoScaleC
  QLineEdit* yMin_ = nullptr;           // PlotYMinE: the y range without auto scale
  QLineEdit* yMax_ = nullptr;           // PlotYMaxE
  QCheckBox* xyMode_ = nullptr;         // PlotXYC
  QListWidget* legend_ = nullptr;       // PlotLegendL: a checkable row per model series, by index
  QLabel* status_ = nullptr;            // PlotStatusL: series, samples, dropped values
  QFileDialog* csvDialog_ = nullptr;    // PlotCsvDialog
  QFileDialog* pngDialog_ = nullptr;    // PlotPngDialog
  QTimer* frameTimer_ = nullptr;        // runs Tick every kFrameMs while the pane is shown

  // The chart.
  QChart* chart_ = nullptr;          // owned by view_
  PlotChartView* view_ = nullptr;    // PlotChartV
  Axis bottom_;                      // console line numbers (or the steps, watch alone)
  Axis top_;                         // step numbers, with both sources shown
  QValueAxis* yAxis_ = nullptr;      // the values, on the left
  std::vector<QLineSeries*> lines_;  // by model series index
  std::vector<int> pointsShown_;     // by model series index
  QLineSeries* xyLine_ = nullptr;    // XY mode's one line
  bool scrolling_ = false;           // the scroll bar is being set, not moved by the user
};

}  // namespace volmar::debugger::ui
