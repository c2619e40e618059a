// The Help menu's windows: THelpAbout (the versions of the kit's parts),
// THelpUsing (the overview "Using The Volmar IDE", loaded once at start
// from the help text kUsingHelpText) and THelpAcroReadF (the note on
// installing a PDF reader).
#pragma once

#include "shell_dialogs.h"

#include <QDialog>

class QTextBrowser;

namespace volide {


class THelpAbout : public QDialog {
  Q_OBJECT
 public:
  explicit THelpAbout(QWidget* parent = nullptr);
  // The lines of the text box.
  static QStringList Lines();
};

class THelpUsing : public QDialog {
  Q_OBJECT
 public:
  // Loads the help text; a text that cannot be read is reported in the
  // error box and the window stays empty.
  THelpUsing(ShellDialogs& dialogs, QWidget* parent = nullptr);
  QTextBrowser* Text() const { return text_; }

 private:
  QTextBrowser* text_;
};

class THelpAcroReadF : public QDialog {
  Q_OBJECT
 public:
  explicit THelpAcroReadF(QWidget* parent = nullptr);
};

}  // namespace volide
