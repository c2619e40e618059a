#include "compile_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QVBoxLayout>

#include "compile_host.h"
#include "file_io.h"

namespace volide {

namespace {

// A report line as CompileOutM shows it: one line, whatever bytes a path
// in it holds.
QString DisplayLine(const std::string& line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = QChar(0xFFFD);
  return text;
}

// The folder part of a path ("" when it has none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

QLabel* Named(QLabel* label, const char* name) {
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

TReportMemo::TReportMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);  // a report is never edited: no history to keep
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A read-only editor still keeps a caret for the double-click rule.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TReportMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}

TCompileDlg::TCompileDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CompileDlg"));
  setWindowTitle(QStringLiteral("Compile Kestrel Program:"));
  setMinimumSize(600, 380);
  resize(640, 420);

  auto* header = new QLabel(QStringLiteral("Merriwell. Kestrel Compiler for Windows 95, 98, 2000, and NT"));
  header->setObjectName(QStringLiteral("HeaderPanel"));
  header->setFrameShape(QFrame::StyledPanel);
  header->setAlignment(Qt::AlignCenter);
  header->setMargin(6);

  report_ = new TReportMemo(this);
  report_->setObjectName(QStringLiteral("CompileOutM"));
  report_->setToolTip(QStringLiteral("Compiler Report"));
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(9);
  report_->setFont(font);

  errorCount_ = Named(new QLabel(QStringLiteral("0")), "ErrorCountL");
  warningCount_ = Named(new QLabel(QStringLiteral("0")), "WarningCountL");
  lineCount_ = Named(new QLabel(QStringLiteral("0")), "LineCountL");
  ok_ = new QPushButton(QStringLiteral("Ok"));
  ok_->setObjectName(QStringLiteral("CompileOK"));
  ok_->setDefault(true);
  ok_->setEnabled(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("CompCancelB"));

  auto* bottom = new QHBoxLayout;
  const std::pair<const char*, QLabel*> counters[] = {
      {"Errors:", errorCount_}, {"Warnings:", warningCount_}, {"Lines:", lineCount_}};
  for (const auto& [caption, value] : counters) {
    bottom->addWidget(new QLabel(QString::fromLatin1(caption)));
    value->setMinimumWidth(48);
    bottom->addWidget(value);
  }
  bottom->addStretch(1);
  bottom->addWidget(ok_);
  bottom->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addWidget(report_, 1);
  layout->addLayout(bottom);

  connect(ok_, &QPushButton::clicked, this, &TCompileDlg::CompileOKClick);
  connect(cancel_, &QPushButton::clicked, this, &TCompileDlg::CompCancelBClick);
  connect(report_, &TReportMemo::DoubleClicked, this, &TCompileDlg::CompileOutMDblClick);
}

void TCompileDlg::Start(const CompileRequest& request) {
  request_ = request;
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  if (isVisible()) hide();
  show();
  raise();
  activateWindow();
}

void TCompileDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window brought back from the task bar is shown again by the window
  // system; only the dialog's own showing runs a compile.
  if (!event->spontaneous()) FormShow();
}

void TCompileDlg::FormShow() {
  compileFailed_ = false;
  cancel_->setEnabled(true);
  ok_->setEnabled(false);
  ok_->setText(QStringLiteral("Ok"));
  report_->clear();
  lines_.clear();
  pending_.clear();
  marks_.Clear();

  {
    // The outputs go beside the primary file, where PrepareDebugger
    // looks for them.
    WorkingDirectoryScope folder(FolderOf(request_.primaryPath));
    if (!folder.Error().empty()) AddReportLine(folder.Error(), kestrel::LineKind::Plain);
    result_ =
        RunDialogCompile(compiler_, request_.primaryPath, request_.optimizeJumps, request_.optimizeAssignments, *this);
  }
  FlushReport();

  // A phase that failed without counting an ERROR line (a static memory
  // overflow, say) has written no usable token file either.
  if (result_.errorLines != 0 || result_.failed) compileFailed_ = true;
  cancel_->setEnabled(true);
  ok_->setEnabled(true);
  ok_->setText(request_.compileAndDebug && !compileFailed_ ? QStringLiteral("Debug") : QStringLiteral("Ok"));
  emit CompileFinished();
}

void TCompileDlg::AddReportLine(const std::string& text, kestrel::LineKind kind) {
  lines_.push_back(text);
  pending_.append(DisplayLine(text));
  marks_.AddLine(text, kind);
}

void TCompileDlg::FlushReport() {
  // One append for the whole run: line by line, a large report would cost
  // a layout per line.
  if (pending_.isEmpty()) return;
  if (report_->document()->isEmpty())
    report_->setPlainText(pending_.join(QLatin1Char('\n')));
  else
    report_->appendPlainText(pending_.join(QLatin1Char('\n')));
  pending_.clear();
}

void TCompileDlg::ShowLineCount(int count) { lineCount_->setText(QString::number(count)); }
void TCompileDlg::ShowErrorCount(int count) { errorCount_->setText(QString::number(count)); }
void TCompileDlg::ShowWarningCount(int count) { warningCount_->setText(QString::number(count)); }

void TCompileDlg::CompileOKClick() {
  if (!compileFailed_ && request_.compileAndDebug) emit DebugRequested();
  hide();
}

void TCompileDlg::CompCancelBClick() {
  compileFailed_ = true;
  hide();
}

void TCompileDlg::CompileOutMDblClick() {
  const int line = report_->textCursor().blockNumber();
  if (line < 0 || line >= static_cast<int>(lines_.size())) return;
  emit ReportLineActivated(lines_[static_cast<size_t>(line)]);
}

}  // namespace volide
