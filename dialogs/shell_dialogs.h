// The shell's questions, messages and file dialogs: the only way the shell
// logic asks the user anything, in plain C++.  UserDialogs answers them
// with Qt's dialogs; tests answer them from a script.
#pragma once

#include <string>

namespace volmar::dialogs {

// The answer to a confirmation box with the buttons Yes, No and Cancel:
// Yes acts and goes on, No goes on without acting, Cancel abandons the
// command.
enum class Answer { Yes, No, Cancel };

// The file dialogs (titles and filters in the Qt implementation): the four
// of the File menu, the WAV tool's "wavopen" and the firmware image
// window's "UpdateImageOpenDialog".
enum class FileDialog { OpenPrimary, SavePrimary, OpenSecondary, SaveSecondary, OpenWav, OpenUpdateImage };

class ShellDialogs {
 public:
  virtual ~ShellDialogs() = default;

  // A confirmation box with Yes, No and Cancel.
  virtual Answer Confirm(const std::string& text) = 0;
  // An information box with an OK button.
  virtual void Inform(const std::string& caption, const std::string& text) = 0;
  // The application's standard error box.
  virtual void ShowError(const std::string& text) = 0;

  // An open dialog: `path` holds the file name to show and receives the
  // chosen path; `readOnly` holds the read-only check box's state and
  // receives the state the user left it in (the tools' dialogs have no
  // such box and leave it alone).  False when cancelled.
  virtual bool OpenFile(FileDialog dialog, std::string& path, bool& readOnly) = 0;
  // A save dialog (it asks before overwriting): `path` holds the file name
  // to show and receives the chosen path.  False when cancelled.
  virtual bool SaveFile(FileDialog dialog, std::string& path) = 0;
};

}  // namespace volmar::dialogs

namespace volide {
using volmar::dialogs::Answer;
using volmar::dialogs::FileDialog;
using volmar::dialogs::ShellDialogs;
}  // namespace volide
