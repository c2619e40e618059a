/*
 * Builds the modal help window. The constructor lays out a text browser and reads the whole file
 * at the given path once, as UTF-8 Markdown. It sets loaded_ only when the file opened. Otherwise
 * the browser shows a Markdown note naming the path and Qt's error text. DebugHelpPath, the
 * constructor's default, joins the kit library folder with the help file's name.
 */
#include "debug_help.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "kit_paths.h"

namespace volmar::debugger::ui {

// The file name is appended straight to the folder string, with no separator inserted.
QString DebugHelpPath() { return QString::fromStdString(volmar::KitLibraryDir()) + QLatin1String(kDebugHelpFile); }

TDebugHelpF::TDebugHelpF(const QString& path, QWidget* parent) : QDialog(parent) {
  setObjectName("DebugHelpF");
  setWindowTitle(QStringLiteral("Debug Dialog Help"));
  setModal(true);
  resize(640, 560);
  auto* layout = new QVBoxLayout(this);
  text_ = new QTextBrowser(this);
  text_->setObjectName("RichEdit1");
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Clicking a link in the help text does not make the browser follow it.
  text_->setOpenLinks(false);
  layout->addWidget(text_);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    text_->setMarkdown(QString::fromUtf8(file.readAll()));
    loaded_ = true;
  } else {
    text_->setMarkdown(QStringLiteral("**The debugger's help text is missing.**\n\n"
                                      "It is looked for in the kit's library folder as `%1` (%2). "
                                      "Set VOLMAR_LIBDIR to the folder that holds the kit's library files, "
                                      "or reinstall the kit.")
                           .arg(path, file.errorString()));
  }
}

}  // namespace volmar::debugger::ui
