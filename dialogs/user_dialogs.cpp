/*
 * Answers the shell's questions with Qt message boxes and file dialogs, each parented to parent_.
 * SetupOf maps each FileDialog to a title, a filter list, a preselected filter and a starting
 * folder, and for the tools' dialogs also a suffix and an object name. Prepare applies that setup
 * to a QFileDialog. OpenFile and SaveFile then set the mode, show the dialog modally and copy the
 * chosen path back. Paths pass between std::string and QString through the local file-name
 * encoding, and secondaryFolder_ carries the last folder chosen in a secondary-file dialog from
 * one call to the next.
 */
#include "user_dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace volmar::dialogs {

namespace {

// Each filter entry keeps the description the user reads, and the pattern
// this platform needs: "*.*" would miss names without a dot here.
struct Filter {
  const char* description;
  const char* pattern;
};

// Each array's length must match the count that SetupOf passes to Filters (4, 4, 6, 2 and 1),
// because Filters reads exactly that many entries.
const Filter kPrimaryOpenFilters[] = {{"Kestrel Program File (*.bas)", "*.bas"},
                                      {"Kestrel Include File (*.inc)", "*.inc"},
                                      {"Kestrel Library File (*.lib)", "*.lib"},
                                      {"Any File (*.*)", "*"}};
const Filter kPrimarySaveFilters[] = {{"Kestrel Progam File (*.bas)", "*.bas"},
                                      {"Kestrel Include File (*.inc)", "*.inc"},
                                      {"Kestrel Library File (*.lib)", "*.lib"},
                                      {"Any File (*.*)", "*"}};
// SetupOf preselects index 1 here, which is the library filter.
const Filter kSecondaryFilters[] = {{"Kestrel Program File (*.bas)", "*.bas"}, {"Kestrel Library File (*.lib)", "*.lib"},
                                    {"Kestrel Include File (*.inc)", "*.inc"}, {"Volmar Token File (*.tkn)", "*.tkn"},
                                    {"Volmar Symbol File (*.sym)", "*.sym"},   {"Any File (*.*)", "*"}};
const Filter kWavFilters[] = {{"Microsoft PCM format (*.wav)", "*.wav"}, {"Any File (*.*)", "*"}};
// With a single filter, this dialog offers no way to list other files.
const Filter kUpdateImageFilters[] = {{"Merriwell Secure Update (.msu)", "*.msu"}};

QStringList Filters(const Filter* filters, int count) {
  // "Description (pattern)": the dialog shows the description (details
  // hidden) and filters by the last bracket.
  QStringList list;
  // Example: {"Kestrel Include File (*.inc)", "*.inc"} becomes "Kestrel Include File (*.inc)
  // (*.inc)", and the any-file entry becomes "Any File (*.*) (*)", which matches every name.
  for (int i = 0; i < count; ++i)
    list << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(filters[i].description),
                                          QString::fromLatin1(filters[i].pattern));
  return list;
}

struct DialogSetup {
  const char* title;
  QStringList filters;
  int preselected;  // index from 0
  // True means start in the process's current directory. False means start in secondaryFolder_,
  // which is updated after each successful choice.
  bool startInWorkingDirectory;
  bool readOnlyBox = true;          // an open dialog shows "Open as read-only"
  const char* defaultSuffix = "";  // added to a typed name without one
  const char* objectName = "";     // the dialog's name in the window that owns it
};

DialogSetup SetupOf(FileDialog dialog) {
  switch (dialog) {
    // The File menu's dialogs give only four fields, so they keep the defaults: the read-only box
    // is shown, with no suffix and no object name.
    case FileDialog::OpenPrimary: return {"Open Primary File", Filters(kPrimaryOpenFilters, 4), 0, true};
    case FileDialog::SavePrimary: return {"Save Primary As:", Filters(kPrimarySaveFilters, 4), 0, true};
    case FileDialog::OpenSecondary: return {"Open Secondary File", Filters(kSecondaryFilters, 6), 1, false};
    case FileDialog::SaveSecondary: return {"Save Secondary File As:", Filters(kSecondaryFilters, 6), 1, false};
    case FileDialog::OpenWav:
      return {"Select WAV file to convert", Filters(kWavFilters, 2), 0, true, false, "wav", "wavopen"};
    case FileDialog::OpenUpdateImage:
      return {"Open Update Image File", Filters(kUpdateImageFilters, 1), 0, true, false, "msu",
              "UpdateImageOpenDialog"};
  }
  // Reached only for a value outside the enum: no title and no filters.
  return {"", {}, 0, false};
}

void Prepare(QFileDialog& d, const DialogSetup& setup, const QString& secondaryFolder) {
  d.setWindowTitle(QString::fromLatin1(setup.title));
  // An empty object name is left unset.
  if (*setup.objectName) d.setObjectName(QString::fromLatin1(setup.objectName));
  // Qt's own dialog: it takes the read-only check box and is the same on
  // every desktop.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setOption(QFileDialog::HideNameFilterDetails, true);
  d.setNameFilters(setup.filters);
  // value() returns an empty string for an index past the list, so an out-of-range preselection
  // selects no filter instead of failing.
  d.selectNameFilter(setup.filters.value(setup.preselected));
  // A secondary dialog with no folder remembered yet keeps Qt's default directory.
  if (setup.startInWorkingDirectory)
    d.setDirectory(QDir::currentPath());
  else if (!secondaryFolder.isEmpty())
    d.setDirectory(secondaryFolder);
}

}  // namespace

// decodeName and encodeName convert through the local 8-bit encoding used for file names on disk.
QString FromNativePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

Answer UserDialogs::Confirm(const std::string& text) {
  const auto button = QMessageBox::question(parent_, QStringLiteral("Confirm"), QString::fromStdString(text),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                            QMessageBox::Yes);
  // Closing the box or pressing Escape gives a button other than Yes or No, and that becomes
  // Cancel.
  if (button == QMessageBox::Yes) return Answer::Yes;
  if (button == QMessageBox::No) return Answer::No;
  return Answer::Cancel;
}

void UserDialogs::Inform(const std::string& caption, const std::string& text) {
  QMessageBox::information(parent_, QString::fromStdString(caption), QString::fromStdString(text));
}

void UserDialogs::ShowError(const std::string& text) {
  // The caption is the application's name, not a text passed in.
  QMessageBox::critical(parent_, QCoreApplication::applicationName(), QString::fromStdString(text));
}

bool UserDialogs::OpenFile(FileDialog dialog, std::string& path, bool& readOnly) {
  const DialogSetup setup = SetupOf(dialog);
  QFileDialog d(parent_);
  Prepare(d, setup, secondaryFolder_);
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(QFileDialog::ExistingFile);
  d.setDefaultSuffix(QString::fromLatin1(setup.defaultSuffix));
  // A given name is preselected; an empty one leaves the name field as Qt sets it.
  if (!path.empty()) d.selectFile(FromNativePath(path));
  QCheckBox* box = nullptr;
  if (setup.readOnlyBox) {
    box = new QCheckBox(QStringLiteral("Open as read-only"), &d);
    box->setObjectName(QStringLiteral("ReadOnlyBox"));
    box->setChecked(readOnly);
    // The box goes on a new row spanning the whole grid of Qt's own dialog; if the layout is not a
    // grid, the box is not placed in it.
    if (auto* grid = qobject_cast<QGridLayout*>(d.layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
  }
  // On cancel, both path and readOnly keep the values they came in with.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  // Only secondary dialogs remember their folder; the others start in the working directory every
  // time.
  if (!setup.startInWorkingDirectory) secondaryFolder_ = d.directory().absolutePath();
  path = ToNativePath(d.selectedFiles().first());
  // The box is a child of d, so its state must be read here, before d goes out of scope and
  // deletes it.
  if (box) readOnly = box->isChecked();
  return true;
}

bool UserDialogs::SaveFile(FileDialog dialog, std::string& path) {
  const DialogSetup setup = SetupOf(dialog);
  QFileDialog d(parent_);
  Prepare(d, setup, secondaryFolder_);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  // Only SavePrimary gets a suffix, so a name typed without one is saved as .bas. SaveSecondary
  // keeps the name as typed.
  if (dialog == FileDialog::SavePrimary) d.setDefaultSuffix(QStringLiteral("bas"));
  if (!path.empty()) d.selectFile(FromNativePath(path));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  if (!setup.startInWorkingDirectory) secondaryFolder_ = d.directory().absolutePath();
  path = ToNativePath(d.selectedFiles().first());
  return true;
}

// ChoosePrinter and SetupPrinter both show their dialogs through this one call.
int UserDialogs::Exec(QDialog& dialog) { return dialog.exec(); }

// True only for Ok; Cancel or closing the box gives false.
bool UserDialogs::ConfirmOkCancel(QWidget* parent, const QString& text) {
  return QMessageBox::warning(parent, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Ok) == QMessageBox::Ok;
}

QString UserDialogs::AskText(QWidget* parent, const QString& caption, const QString& label, const QString& initial,
                             bool& ok) {
  // ok becomes false when the user cancels, so callers check ok rather than the returned text.
  return QInputDialog::getText(parent, caption, label, QLineEdit::Normal, initial, &ok);
}

void UserDialogs::ShowErrorOver(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok);
}

bool UserDialogs::ChoosePrinter(QPrinter& printer) {
  QPrintDialog dialog(&printer, parent_);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  // No page selection: a command prints whole areas.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  // When the dialog is accepted, it has already written the user's choices into printer.
  return Exec(dialog) == QDialog::Accepted;
}

void UserDialogs::SetupPrinter(QPrinter& printer) {
  QPageSetupDialog dialog(&printer, parent_);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  // The result is not used: an accepted setup has already changed printer, and a cancelled one
  // leaves it as it was.
  Exec(dialog);
}

}  // namespace volmar::dialogs
