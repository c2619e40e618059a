// TDebugHelpF, "Debug Dialog Help": the debugger's help text, a kit file
// in the kit's library folder (DebugHelp.md, Markdown), read once when
// the window is created.  A missing or unreadable file is said so in the
// window, with the path looked for.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace volmar::debugger::ui {

inline const char kDebugHelpFile[] = "DebugHelp.md";

// The help file's path in the kit's library folder.
QString DebugHelpPath();

class TDebugHelpF final : public QDialog {
  Q_OBJECT
 public:
  explicit TDebugHelpF(const QString& path = DebugHelpPath(), QWidget* parent = nullptr);
  QTextBrowser* Text() const { return text_; }
  bool Loaded() const { return loaded_; }

 private:
  QTextBrowser* text_;
  bool loaded_ = false;
};

}  // namespace volmar::debugger::ui
