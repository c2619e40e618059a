/*
 * Builds the options dialog and moves settings between its widgets and the ShellCommands object it
 * is given. Each time the dialog is shown, FormActivate fills the widgets from the commands'
 * cached shell, port and editor settings. OK gathers the widgets back into settings, hands them to
 * StoreSettings and accepts. Every way of closing passes through done, which calls FormClose so
 * the commands read all settings from the store again and SettingsRead is emitted. The two
 * optimisation boxes are never filled from or written to the settings, so their state lasts only
 * as long as the dialog object.
 */
#include "options_dlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell_commands.h"

namespace volide {

namespace {

// One radio button of a group: its object name, its caption, and its button id. The id is the
// number the settings hold for that choice, so checkedId gives the stored value directly; the
// Automatic choices have id 0.
struct RadioItem {
  const char* name;
  const char* caption;
  int value;
};

const RadioItem kSpeedItems[] = {
    {"CommSp9600", "9600 Baud (VM10,VM20)", 1},
    {"CommSp19200", "19200 Baud (VM30,VM40,VM50,VM60)", 2},
    {"CommSp19200h", "19200 Baud (NX10,NX20,NX25,NX30,NX40)", 3},
    {"CommSpAuto", "Automatic (From TKN file)", 0},
};

const RadioItem kFormatItems[] = {
    {"RegFormatVM10", "VM10 Internal Format", 1},
    {"RegFormatVM20", "VM20 Internal Format", 2},
    {"RegFormatVM30", "VM30/VM40 Internal Format", 3},
    {"RegFormatVM50", "VM50/VM60 Internal Format", 4},
    {"RegFormatNX", "Nexora NX30/NX40,NX20/NX25,NX10 Int Format", 5},
    {"RegFormatAuto", "Automatic (Form TKN file)", 0},
};

const RadioItem kConsoleItems[] = {
    {"ConsInProhibit", "Console User Input Prohibited", 1},
    {"ConsInAllow", "Console User Input Allowed", 2},
    {"ConsInAuto", "Automatic (From TKN file)", 0},
};

// Makes a titled box with one radio button per item, in table order. The button group is parented
// to the dialog and handed back through `group`, since a QButtonGroup is not a widget and the box
// does not own it. `count` must not exceed the table's length; the callers pass 4, 6 and 3, the
// sizes of the three tables.
QGroupBox* RadioGroup(QDialog* owner, const char* caption, const RadioItem* items, int count, QButtonGroup*& group) {
  auto* box = new QGroupBox(QString::fromLatin1(caption));
  auto* layout = new QVBoxLayout(box);
  group = new QButtonGroup(owner);
  for (int i = 0; i < count; ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(items[i].caption));
    radio->setObjectName(QString::fromLatin1(items[i].name));
    group->addButton(radio, items[i].value);
    layout->addWidget(radio);
  }
  layout->addStretch(1);
  return box;
}

QCheckBox* Box(const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromLatin1(caption));
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

TOptionsDlg::TOptionsDlg(ShellCommands& commands, QWidget* parent) : QDialog(parent), commands_(commands) {
  setObjectName(QStringLiteral("OptionsDlg"));
  setWindowTitle(QStringLiteral("Volmar IDE Options Dialog"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  setModal(true);

  // Ports in three columns of four.
  auto* portBox = new QGroupBox(QStringLiteral("Comm Port Selection"));
  auto* portGrid = new QGridLayout(portBox);
  port_ = new QButtonGroup(this);
  // Port n gets button id n, so the group's checkedId is the stored port number. The row is
  // (n-1)%4 and the column (n-1)/4: COM5 lands in row 0 of column 1, COM12 in row 3 of column 2.
  for (int n = 1; n <= kPortCount; ++n) {
    auto* radio = new QRadioButton(QStringLiteral("COM%1").arg(n));
    radio->setObjectName(QStringLiteral("CommSel%1").arg(n));
    port_->addButton(radio, n);
    portGrid->addWidget(radio, (n - 1) % 4, (n - 1) / 4);
  }
  auto* speedBox = RadioGroup(this, "Comm Speed Selection", kSpeedItems, 4, speed_);
  auto* formatBox = RadioGroup(this, "Volmar Internal Register Format", kFormatItems, 6, format_);
  auto* consoleBox = RadioGroup(this, "Console Input Limits", kConsoleItems, 3, console_);

  assignments_ = Box("OpCompAssOpt", "Optimize Assignments");
  jumps_ = Box("OpCompJumpOpt", "Optimize Jumps");
  revPrompt_ = Box("OptVerPrompt", "Automatic Revision Prompting");
  verSave_ = Box("OptVerBackup", "Automatic Version Backups");
  // The optimisations are on when the program starts and are not stored.
  assignments_->setChecked(true);
  jumps_->setChecked(true);
  auto* boxes = new QGridLayout;
  boxes->addWidget(assignments_, 0, 0);
  boxes->addWidget(jumps_, 1, 0);
  boxes->addWidget(revPrompt_, 0, 1);
  boxes->addWidget(verSave_, 1, 1);

  // The device behind each COMn, and the virtual module instead of a port.
  auto* devicesBox = new QGroupBox(QStringLiteral("Serial Port Devices"));
  auto* devicesGrid = new QGridLayout(devicesBox);
  for (int n = 1; n <= kPortCount; ++n) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("PortDevice%1").arg(n));
    edit->setPlaceholderText(QString::fromStdString(DefaultPortDevicePath(n)));
    devices_[static_cast<size_t>(n - 1)] = edit;
    // There are six rows per pair of columns, with the label in the even column and the edit to
    // its right. COM7 gives row 0 and column 2, so its label sits at (0,2) and its edit at (0,3).
    const int row = (n - 1) % 6, column = (n - 1) / 6 * 2;
    devicesGrid->addWidget(new QLabel(QStringLiteral("COM%1:").arg(n)), row, column);
    devicesGrid->addWidget(edit, row, column + 1);
  }
  virtual_ = Box("PortVirtual", "Debug on the Virtual Module Instead of a Serial Port");
  // The virtual-module box and the pace and history rows go below the six device rows and span
  // four columns.
  devicesGrid->addWidget(virtual_, 6, 0, 1, 4);
  virtualPace_ = new QComboBox;
  virtualPace_->setObjectName(QStringLiteral("PortVirtualPace"));
  // Item data holds the pace in baud, or 0 for no pacing. FormActivate and OptionOKClick find and
  // read items by this data, never by index.
  virtualPace_->addItem(QStringLiteral("As fast as the machine allows"), 0);
  virtualPace_->addItem(QStringLiteral("Paced like a line at 9600 baud"), 9600);
  virtualPace_->addItem(QStringLiteral("Paced like a line at 19200 baud"), 19200);
  virtualPace_->setToolTip(QStringLiteral("How fast the virtual module answers the debugger"));
  auto* paceLabel = new QLabel(QStringLiteral("Virtual module's line:"));
  paceLabel->setBuddy(virtualPace_);
  devicesGrid->addWidget(paceLabel, 7, 0, 1, 2);
  devicesGrid->addWidget(virtualPace_, 7, 2, 1, 2);
  virtualHistory_ = new QSpinBox;
  virtualHistory_->setObjectName(QStringLiteral("PortVirtualHistory"));
  // setValue clamps a stored value outside 1 to 4096, so a stored 0 shows as 1, and OK then stores
  // the clamped value.
  virtualHistory_->setRange(1, 4096);
  virtualHistory_->setSuffix(QStringLiteral(" MB"));
  virtualHistory_->setToolTip(QStringLiteral("The memory the virtual module's run history may hold for going back"));
  auto* historyLabel = new QLabel(QStringLiteral("Virtual module's history:"));
  historyLabel->setBuddy(virtualHistory_);
  devicesGrid->addWidget(historyLabel, 8, 0, 1, 2);
  devicesGrid->addWidget(virtualHistory_, 8, 2, 1, 2);

  // What the source areas do while a program is typed.
  auto* editorBox = new QGroupBox(QStringLiteral("Editor"));
  editorBox->setObjectName(QStringLiteral("EditorGroup"));
  auto* editorGrid = new QGridLayout(editorBox);
  liveCheck_ = Box("EditorLiveCheck", "Check While Typing (Mark Errors and Warnings)");
  completion_ = Box("EditorCompletion", "Complete Words (Ctrl+Space)");
  goToDefinition_ = Box("EditorGoToDefinition", "Go to Definition (F12, Ctrl+Click)");
  hover_ = Box("EditorHover", "Describe the Name under the Mouse");
  outline_ = Box("EditorOutline", "Outline of the File (Ctrl+Shift+O)");
  editorGrid->addWidget(liveCheck_, 0, 0);
  editorGrid->addWidget(completion_, 1, 0);
  editorGrid->addWidget(goToDefinition_, 2, 0);
  editorGrid->addWidget(hover_, 0, 1);
  editorGrid->addWidget(outline_, 1, 1);

  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("OptionOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("OptionsCan"));
  auto* help = new QPushButton(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("OptionsHelp"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);

  auto* grid = new QGridLayout;
  grid->addWidget(portBox, 0, 0);
  grid->addWidget(speedBox, 0, 1);
  grid->addWidget(formatBox, 1, 0);
  grid->addWidget(consoleBox, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(boxes);
  layout->addWidget(devicesBox);
  layout->addWidget(editorBox);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(ok, &QPushButton::clicked, this, &TOptionsDlg::OptionOKClick);
  connect(cancel, &QPushButton::clicked, this, &TOptionsDlg::OptionsCanClick);
}

bool TOptionsDlg::OptimizeJumps() const { return jumps_->isChecked(); }
bool TOptionsDlg::OptimizeAssignments() const { return assignments_->isChecked(); }

// Unchecks every button, then checks the one whose id is `value`. A value with no button leaves
// the whole group unchecked rather than showing a wrong choice.
void TOptionsDlg::CheckValue(QButtonGroup* group, int value) {
  // An exclusive group cannot be emptied button by button.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  // Exclusivity is restored before the check, so clicking a button again switches the choice
  // instead of adding to it.
  group->setExclusive(true);
  if (QAbstractButton* b = group->button(value)) b->setChecked(true);
}

// Runs FormActivate on every show, after the base handler. Edits left over from an earlier visit
// that was cancelled give way to the current settings.
void TOptionsDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TOptionsDlg::FormActivate() {
  const ShellSettings& s = commands_.Settings();
  CheckValue(port_, s.comPort);
  CheckValue(speed_, s.comSpeed);
  CheckValue(format_, s.volmarRegFormat);
  CheckValue(console_, s.consIn);
  revPrompt_->setChecked(s.revPrompt != 0);
  verSave_->setChecked(s.verSave != 0);
  const PortSettings& ports = commands_.Ports();
  for (int n = 0; n < kPortCount; ++n)
    devices_[static_cast<size_t>(n)]->setText(QString::fromStdString(ports.devices[static_cast<size_t>(n)]));
  virtual_->setChecked(ports.useVirtual);
  // findData returns -1 for a pace that is not in the list, such as 4800; max turns that into
  // index 0, no pacing.
  virtualPace_->setCurrentIndex(std::max(0, virtualPace_->findData(ports.virtualPace)));
  virtualHistory_->setValue(ports.virtualHistoryMB);
  const EditorSettings& editor = commands_.Editor();
  liveCheck_->setChecked(editor.liveCheck);
  completion_->setChecked(editor.completion);
  goToDefinition_->setChecked(editor.goToDefinition);
  hover_->setChecked(editor.hover);
  outline_->setChecked(editor.outline);
}

void TOptionsDlg::OptionOKClick() {
  // Starts from a copy of the cached settings, so any field this dialog has no control for passes
  // through unchanged.
  ShellSettings s = commands_.Settings();
  // A group with no button checked keeps its value (a stored ComPort of 13).
  if (port_->checkedId() != -1) s.comPort = port_->checkedId();
  if (speed_->checkedId() != -1) s.comSpeed = speed_->checkedId();
  if (format_->checkedId() != -1) s.volmarRegFormat = format_->checkedId();
  if (console_->checkedId() != -1) s.consIn = console_->checkedId();
  s.revPrompt = revPrompt_->isChecked() ? 1 : 0;
  s.verSave = verSave_->isChecked() ? 1 : 0;
  // Both sections are built wholly from the widgets and passed by pointer, so StoreSettings writes
  // them and caches them.
  PortSettings ports;
  for (int n = 0; n < kPortCount; ++n)
    ports.devices[static_cast<size_t>(n)] = devices_[static_cast<size_t>(n)]->text().trimmed().toStdString();
  ports.useVirtual = virtual_->isChecked();
  ports.virtualPace = virtualPace_->currentData().toInt();
  ports.virtualHistoryMB = virtualHistory_->value();
  EditorSettings editor;
  editor.liveCheck = liveCheck_->isChecked();
  editor.completion = completion_->isChecked();
  editor.goToDefinition = goToDefinition_->isChecked();
  editor.hover = hover_->isChecked();
  editor.outline = outline_->isChecked();
  commands_.StoreSettings(s, &ports, &editor);
  accept();
}

void TOptionsDlg::OptionsCanClick() { reject(); }

// accept, reject and closing through the frame or with Escape all reach done. The base class
// finishes the dialog first, then FormClose rereads the settings.
void TOptionsDlg::done(int result) {
  QDialog::done(result);
  FormClose();
}

void TOptionsDlg::FormClose() {
  // StoreSettings writes the shell settings but does not update its cached copy. This reread is
  // what brings that copy in line with the store after OK; after Cancel it reads back the same
  // stored values.
  commands_.ReadSettings();
  emit SettingsRead();
}

}  // namespace volide
