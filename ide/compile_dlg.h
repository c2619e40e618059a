// The compile dialog TCompileDlg: it runs a compile each time it is
// shown, is the run's report sink (report lines, line/error/warning
// counters), and leads into the debugger through its Ok button.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "kestrel/compiler.h"
#include "report_lines.h"

class QLabel;
class QPushButton;

namespace volide {

// The report control CompileOutM: read-only, reports its double-clicks.
class TReportMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TReportMemo(QWidget* parent = nullptr);

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// What a compile needs from the shell, taken when the dialog is started.
struct CompileRequest {
  std::string primaryPath;  // the primary area's file name
  bool optimizeJumps = true;        // "Optimize Jumps"
  bool optimizeAssignments = true;  // "Optimize Assignments"
  bool compileAndDebug = false;     // CompileAndDebug: Ok leads into the debugger
};

class TCompileDlg : public QDialog, public kestrel::ReportSink {
  Q_OBJECT
 public:
  explicit TCompileDlg(QWidget* parent = nullptr);

  // Brings the dialog up in its normal state (closing it first when it is
  // showing), which runs the compile.
  void Start(const CompileRequest& request);

  // The run behind FormShow; public so that a benchmark can time it.
  void FormShow();
  void CompileOKClick();
  void CompCancelBClick();
  void CompileOutMDblClick();

  bool CompileFailed() const { return compileFailed_; }
  // The outcome of the last run: its line origins lead the debugger to
  // source lines.
  const kestrel::CompileResult& LastResult() const { return result_; }
  const std::vector<std::string>& ReportLines() const { return lines_; }
  const std::vector<ReportMark>& Marks() const { return marks_.Marks(); }

  // ReportSink
  void AddReportLine(const std::string& text, kestrel::LineKind kind) override;
  void ShowLineCount(int count) override;
  void ShowErrorCount(int count) override;
  void ShowWarningCount(int count) override;

 signals:
  // The run ended (its report and marks are complete).
  void CompileFinished();
  // Ok with a clean Compile and Debug: prepare and show the debugger.
  void DebugRequested();
  // A report line was double-clicked (its bytes as the compiler wrote them).
  void ReportLineActivated(const std::string& line);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FlushReport();

  TReportMemo* report_;
  QLabel* errorCount_;
  QLabel* warningCount_;
  QLabel* lineCount_;
  QPushButton* ok_;
  QPushButton* cancel_;

  CompileRequest request_;
  bool compileFailed_ = false;        // CompileFailed
  kestrel::Compiler compiler_;        // the run state, kept from run to run as the settings of a run are
  kestrel::CompileResult result_;     // the last run's outcome
  std::vector<std::string> lines_;    // the report as written, one entry per line of CompileOutM
  QStringList pending_;               // lines not yet in CompileOutM
  ReportMarkCollector marks_;
};

}  // namespace volide
