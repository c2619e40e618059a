/*
 * Builds the three Help dialogs at fixed sizes: an About box listing version lines, a Markdown
 * viewer filled once from the help text file, and a note on installing a PDF reader. Two helpers
 * make a read-only text box and an OK row wired to accept, and each widget gets an object name so
 * it can be found by that name.
 */
#include "help_windows.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "file_io.h"
#include "help_files.h"
#include "shell_dialogs.h"

namespace volide {

namespace {

// Each entry becomes one line of the About box; the empty strings give blank lines.
const char* const kAboutLines[] = {
    "Volmar Integrated Development Environment",
    "",
    "Volmar Dev Kit Release F.6",
    "Volmar IDE Version 1.6",
    "Kestrel Compiler Version 9.0",
    "Debug Module Version 7.1",
    "WAV to Alloc Module Version 1.2",
    "Console Version 4.0",
    "Down Version 6.1",
    "",
    "Support For Volmar Devices:",
    "    VM10 (All Versions), VM20 (All Versions),",
    "    VM30 (Versions A thru K), VM40 (Versions A thru K)",
};

// Shown word-wrapped in the "Reading the Manuals" dialog.
const char* const kAcroReadNote =
    "The manuals of the Volmar IDE (the Volmar Manual, the DOS Tools Manual and "
    "the Release Notes) are PDF files. To view them you need a PDF reader: the IDE "
    "asks the desktop to open the manual, and the desktop starts the reader it "
    "keeps for PDF files.\n"
    "\n"
    "Most desktops come with a PDF reader. If yours has none, install one with "
    "your system's package manager, for example:\n"
    "\n"
    "    sudo apt-get install evince\n"
    "\n"
    "Any other PDF reader will do (Okular, qpdfview, MuPDF, ...); newer versions "
    "can be downloaded from their makers' web sites.\n"
    "\n"
    "Then choose the manual again from the Help menu. The manuals are installed "
    "in the kit's documentation folder (share/doc/volmar-kit/ of the installation); "
    "a copy in the folder the IDE was started in is opened first.";

// A read-only text box filling its window.
QPlainTextEdit* TextBox(const char* name, const QString& text) {
  // The box is made without a parent; adding it to a dialog's layout reparents it, and the dialog
  // then owns it.
  auto* box = new QPlainTextEdit(text);
  box->setObjectName(QString::fromLatin1(name));
  box->setReadOnly(true);
  return box;
}

// The window's OK button row.
QDialogButtonBox* OkRow(QDialog* dialog, const char* name) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  // The object name goes on the OK button itself, not on the row.
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::fromLatin1(name));
  // Pressing OK emits accepted, which closes the dialog through accept.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  return buttons;
}

}  // namespace

THelpAbout::THelpAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpAbout"));
  setWindowTitle(QStringLiteral("About the Volmar IDE Programs"));
  auto* layout = new QVBoxLayout(this);
  // The lines are joined with newlines into one plain-text block.
  layout->addWidget(TextBox("AboutText", Lines().join(QLatin1Char('\n'))));
  layout->addWidget(OkRow(this, "AboutOKB"));
  setFixedSize(420, 320);
}

QStringList THelpAbout::Lines() {
  QStringList lines;
  // Latin-1 conversion is enough because every entry of the table is plain ASCII.
  for (const char* line : kAboutLines) lines << QString::fromLatin1(line);
  return lines;
}

THelpUsing::THelpUsing(ShellDialogs& dialogs, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpUsing"));
  setWindowTitle(QStringLiteral("Using The Volmar IDE (Overview)"));
  text_ = new QTextBrowser;
  text_->setObjectName(QStringLiteral("UsingText"));
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Links in the help text open in the desktop's browser instead of inside the widget.
  text_->setOpenExternalLinks(true);
  text_->document()->setDocumentMargin(10);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  setFixedSize(633, 342);

  std::string bytes, error;
  // The help text is read only here, at construction; on failure the error box shows
  // ReadWholeFile's message and the browser stays empty.
  if (ReadWholeFile(HelpTextPath(kUsingHelpText), bytes, error))
    text_->setMarkdown(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
  else
    dialogs.ShowError(error);
}

THelpAcroReadF::THelpAcroReadF(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpAcroReadF"));
  setWindowTitle(QStringLiteral("Reading the Manuals"));
  // The note stays above the other windows.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* layout = new QVBoxLayout(this);
  QPlainTextEdit* note = TextBox("AcroReadText", QString::fromLatin1(kAcroReadNote));
  // Each paragraph of the note is one long line, so wrapping at word boundaries is switched on.
  note->setWordWrapMode(QTextOption::WordWrap);
  layout->addWidget(note);
  layout->addWidget(OkRow(this, "AcroReadOKB"));
  setFixedSize(480, 330);
}

}  // namespace volide
