// The options dialog TOptionsDlg: the four radio groups of the stored
// settings, the two optimisation boxes that live only while the program
// runs, the two stored version boxes, the serial port devices, and the
// editor's language features.
#pragma once

#include <QDialog>
#include <array>

#include "settings_store.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QLineEdit;

namespace volide {

class ShellCommands;

class TOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  TOptionsDlg(ShellCommands& commands, QWidget* parent = nullptr);

  // The state of the two optimisation boxes, read at every compile.
  bool OptimizeJumps() const;
  bool OptimizeAssignments() const;

  void FormActivate();
  void OptionOKClick();
  void OptionsCanClick();
  // After OK, Cancel or the frame: the settings are read from the store again.
  void FormClose();

  void done(int result) override;

 signals:
  // The settings were read again after the dialog closed.
  void SettingsRead();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static void CheckValue(QButtonGroup* group, int value);

  ShellCommands& commands_;
  QButtonGroup* port_;
  QButtonGroup* speed_;
  QButtonGroup* format_;
  QButtonGroup* console_;
  QCheckBox* assignments_;
  QCheckBox* jumps_;
  QCheckBox* revPrompt_;
  QCheckBox* verSave_;
  std::array<QLineEdit*, kPortCount> devices_{};
  QCheckBox* virtual_;
  QComboBox* virtualPace_;  // the virtual module's pace: none, 9600, 19200
  QSpinBox* virtualHistory_;  // the virtual module's run history, in MB
  QCheckBox* liveCheck_;
  QCheckBox* completion_;
  QCheckBox* goToDefinition_;
  QCheckBox* hover_;
  QCheckBox* outline_;
};

}  // namespace volide
