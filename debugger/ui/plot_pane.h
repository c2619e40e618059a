// PlotPane: the debugger window's plot of the program's numbers and the
// watched variables, drawn live with Qt Charts.  It holds a PlotModel (the
// data: console and watch series, their times, markers) fed on the
// user-interface thread with the console text the console window gets,
// the watched values of every step that read them, and each reset and
// download; and a PlotViewport (what is in view: sources, window, pause,
// zoom, scroll, XY, what the x axes count), which its controls set.  It
// only draws the two.
//
// Drawing: a frame timer (30 frames a second while the pane is shown)
// redraws when the model or the view changed.  Each shown series is
// reduced to at most two points per pixel column of the plot (its
// smallest and largest sample there) and handed to its QLineSeries with
// replace(); a marker is a dashed vertical line drawn over the plot.  On
// a time axis the same samples stand at the times they arrived (both
// sources then share the bottom axis).  The axes take as many ticks as
// their length has room for, and labels only as long as their step needs.
//
// The controls stand in a row that keeps what does not fit its width
// behind a "»" button (OverflowRow); the exports are in the Export menu.
#pragma once

#include <QChartView>
#include <QWidget>
#include <string>
#include <vector>

#include "plot_model.h"
#include "plot_viewport.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTimer;
class QToolButton;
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

// A row of groups of controls that hides none: the groups that do not fit
// its width wait behind its "»" button (PlotMoreB), in a popup below it
// where they work as in the row.  The popup is a window of its own, as a
// menu is, so that it opens without a window manager too.  Groups leave
// the row from the last.
class OverflowRow final : public QWidget {
  Q_OBJECT
 public:
  explicit OverflowRow(QWidget* parent = nullptr);
  void AddGroup(QWidget* group);
  // Groups in the popup now.
  int Overflowing() const { return static_cast<int>(groups_.size()) - inRow_; }
  QToolButton* MoreButton() const { return more_; }
  QFrame* Popup() const { return popup_; }
  // Opens the popup below the button (the button's click does).
  void ShowPopup();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Puts the groups that fit in the row, the others in the popup.
  void Relayout();

  std::vector<QWidget*> groups_;  // in order
  int inRow_ = 0;                 // the first inRow_ groups are in the row
  QToolButton* more_ = nullptr;   // shown while a group overflows
  QFrame* popup_ = nullptr;       // the overflowing groups, one under the other
};

class PlotPane final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrameMs = 33;         // the frame timer: 30 frames a second
  static constexpr int kMaxXYPoints = 20000;  // XY mode draws at most this many pairs (evenly picked)
  static constexpr int kMinHeight = 300;      // the least height at which both x axes read with their titles

  // `dialogs` shows the export file dialogs and the error boxes.
  explicit PlotPane(UserDialogs& dialogs, QWidget* parent = nullptr);
  ~PlotPane() override;

  // ---- feeding (user-interface thread) ---------------------------------------------------
  // Each at the time it is called, counted from the pane's first feeding
  // (the run's start as the pane sees it), or at the time given.
  void ConsoleWrite(const std::string& text) { ConsoleWrite(text, Now()); }
  void ConsoleWrite(const std::string& text, double seconds) { model_.ConsoleWrite(text, seconds); }
  void WatchValuesRead(const WatchSample& sample) { WatchValuesRead(sample, Now()); }
  void WatchValuesRead(const WatchSample& sample, double seconds) { model_.AddWatchSample(sample, seconds); }
  void ProgramRestarting(RestartCause cause) {
    Now();
    model_.Mark(cause);
  }
  const PlotModel& Model() const { return model_; }
  const PlotViewport& Viewport() const { return viewport_; }

  // ---- the view ------------------------------------------------------------------------------
  // Draws the model now (the frame timer does it while the pane is shown).
  void Refresh();
  // The x range shown on the bottom axis (console, or watch alone) and on
  // the top one (watch, with both shown), in the axis' units.
  std::pair<double, double> BottomRange() const { return bottomShown_; }
  std::pair<double, double> TopRange() const { return topShown_; }
  std::pair<double, double> YRange() const;
  // The points handed to the chart for model series `index` (none when it is hidden or not shown).
  int PointsShown(int index) const;
  int MarkersShown() const;
  bool Paused() const { return viewport_.Paused(); }
  QChart* Chart() const { return chart_; }
  OverflowRow* Controls() const { return controls_; }

  // ---- the commands (their controls call them) --------------------------------------------
  bool ExportCsv(const QString& path);
  // The chart with a legend of the series drawn, as ExportPng saves it.
  QImage PlotImage();
  bool ExportPng(const QString& path);
  // The samples in view, tab-separated, to the clipboard.
  void CopySamples();
  // The samples in view as CopySamples puts them.
  std::string SamplesInView() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Setup.
  OverflowRow* BuildControls();
  QWidget* BuildViewRow();
  void BuildChart();
  QPushButton* Button(QWidget* parent, const char* caption, const char* name, void (PlotPane::*handler)());
  QAction* MenuItem(QMenu* menu, const char* caption, const char* name, void (PlotPane::*handler)());

  // Control handlers: each tells the viewport, then the pane redraws.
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

  // Seconds since the pane was first fed.
  double Now();

  // Drawing.
  void Tick();
  void SyncSeries();  // a chart series and a legend row for every model series
  void PlaceAxes();   // the viewport placed; which chart axes are used, their ranges and titles
  void DrawSeries(int columns, double& low, double& high);
  void DrawXY(double& low, double& high);
  void DrawMarkers();
  void ShowStatus();
  void UpdateScrollBar();
  bool SeriesShown(int index) const;  // its source shown and its legend row checked
  bool TimeAxis() const { return viewport_.XAxis() == PlotXAxis::Time && !viewport_.XY(); }
  // The chart axis a source's series are drawn on.
  QValueAxis* ChartAxisOf(PlotSource source) const;
  // `x` of a source on its chart axis: the sample number, or its time.
  double Place(PlotSource source, double x) const;
  // Ticks and labels for the axes' lengths now.
  void FitTicks();

  UserDialogs& dialogs_;                // shows the file dialogs and error boxes
  PlotModel model_;                      // the samples, series and markers drawn
  PlotViewport viewport_;                // what of them is in view
  std::uint64_t drawnRevision_ = ~0ull;  // the model revision drawn last
  bool viewChanged_ = true;              // a control changed the view since the last drawing
  std::vector<PlotPoint> buffer_;        // decimation output, kept between frames
  std::int64_t startMs_ = -1;            // the steady clock when the pane was first fed (ms); -1: not yet

  // Controls (children of the pane), by objectName.
  OverflowRow* controls_ = nullptr;     // PlotControls: the row of the controls below
  QComboBox* sourceBox_ = nullptr;      // PlotSourceB: console, watch, both
  QComboBox* xAxisBox_ = nullptr;       // PlotXAxisB: the sample's number or its time
  QSpinBox* windowBox_ = nullptr;       // PlotWindowE: points in view, 50 to 100,000
  QPushButton* pauseButton_ = nullptr;  // PlotPauseB: checked while paused
  QPushButton* zoomIn_ = nullptr;       // PlotZoomInB
  QPushButton* zoomOut_ = nullptr;      // PlotZoomOutB
  QScrollBar* scroll_ = nullptr;        // PlotScrollS: paused, the view's end in the history
  QCheckBox* autoScale_ = nullptr;      // PlotAutoScaleC
  QLineEdit* yMin_ = nullptr;           // PlotYMinE: the y range without auto scale
  QLineEdit* yMax_ = nullptr;           // PlotYMaxE
  QCheckBox* xyMode_ = nullptr;         // PlotXYC
  QToolButton* exportButton_ = nullptr;  // PlotExportB: the menu of Copy (PlotCopy1), PlotExportCsv1, PlotExportPng1
  QListWidget* legend_ = nullptr;       // PlotLegendL: a checkable row per model series, by index
  QLabel* status_ = nullptr;            // PlotStatusL: series, samples, dropped values
  QFileDialog* csvDialog_ = nullptr;    // PlotCsvDialog
  QFileDialog* pngDialog_ = nullptr;    // PlotPngDialog
  QTimer* frameTimer_ = nullptr;        // runs Tick every kFrameMs while the pane is shown

  // The chart.
  QChart* chart_ = nullptr;          // owned by view_
  PlotChartView* view_ = nullptr;    // PlotChartV
  QValueAxis* bottomAxis_ = nullptr;  // the viewport's bottom axis (both sources on a time axis)
  QValueAxis* topAxis_ = nullptr;     // the viewport's top axis, by numbers
  QValueAxis* yAxis_ = nullptr;       // the values, on the left
  std::vector<QLineSeries*> lines_;  // by model series index
  std::vector<int> pointsShown_;     // by model series index
  QLineSeries* xyLine_ = nullptr;    // XY mode's one line
  std::pair<double, double> bottomShown_{0, 0};  // the bottom axis' range drawn last, in its units
  std::pair<double, double> topShown_{0, 0};     // the top axis'
  bool scrolling_ = false;           // the scroll bar is being set, not moved by the user
};

}  // namespace volmar::debugger::ui
