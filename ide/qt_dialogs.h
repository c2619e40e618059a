// The shell's questions and dialogs in Qt: message boxes, the file
// dialogs with their titles and filters, and the running of modal forms.
// Tests put scripted answers in place of this class.
#pragma once

#include <QString>

#include "modal_host.h"
#include "shell_dialogs.h"

class QWidget;

namespace volide {

class QtShellDialogs : public ShellDialogs, public ModalHost {
 public:
  // Boxes and dialogs are centred on `parent` (may be null until the main
  // window exists).
  void SetParent(QWidget* parent) { parent_ = parent; }

  Answer Confirm(const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool OpenFile(FileDialog dialog, std::string& path, bool& readOnly) override;
  bool SaveFile(FileDialog dialog, std::string& path) override;
  int ExecModal(QDialog& dialog) override;

 private:
  QWidget* parent_ = nullptr;
  QString secondaryFolder_;  // where the secondary dialogs were last left
};

// A native path (bytes) as a QString and back.
QString FromNativePath(const std::string& path);
std::string ToNativePath(const QString& path);

}  // namespace volide
