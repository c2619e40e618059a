// The options dialog: what it shows, OK and Cancel, a stored ComPort of
// 13, the session-only optimisation boxes, and the port devices.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "compile_dlg.h"
#include "editor_assist.h"
#include "harness.h"
#include "options_dlg.h"
#include "settings_store.h"
#include "volmar_ide.h"

namespace volide::test {

class OptionsTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;

  // Looks the button up by object name. A missing control records a test failure and returns
  // false, so a wrong name fails the test instead of dereferencing null.
  static bool Checked(QDialog& d, const char* name) {
    auto* b = d.findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (!b) QTest::qFail((std::string("no control ") + name).c_str(), __FILE__, __LINE__);
    return b && b->isChecked();
  }
  // Collects the object names of every checked radio button in the dialog. The sort makes the
  // comparison independent of the order in which the widgets were created.
  static QStringList CheckedRadios(QDialog& d) {
    QStringList names;
    for (auto* r : d.findChildren<QRadioButton*>())
      if (r->isChecked()) names << r->objectName();
    names.sort();
    return names;
  }
  // Runs Options with `script` working the dialog.
  void Options(std::function<void(QDialog&)> script) {
    // The script is stored on the fixture before Options1 fires, so it is ready when the dialog
    // opens. It normally closes the dialog itself with OK or Cancel. If it does neither, the frame
    // closes the dialog, as the last call in OkStoresTheChoicesAndCancelDoesNot shows.
    f_->dialogs.modalScript = std::move(script);
    Trigger(&f_->Window(), "Options1");
  }

 private slots:
  void init() { f_ = std::make_unique<WindowFixture>(); }
  void cleanup() { f_.reset(); }

  void FirstStartShowsTheDefaults() {
    f_->Open();
    QStringList radios;
    // Values are copied out of the script and checked after Options returns, so the checks run in
    // the test slot itself.
    bool boxes[4] = {};
    Options([&](QDialog& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("Volmar IDE Options Dialog"));
      radios = CheckedRadios(d);
      boxes[0] = Checked(d, "OpCompAssOpt");
      boxes[1] = Checked(d, "OpCompJumpOpt");
      boxes[2] = Checked(d, "OptVerPrompt");
      boxes[3] = Checked(d, "OptVerBackup");
      QCOMPARE(d.findChild<QAbstractButton*>(QStringLiteral("RegFormatAuto"))->text(),
               QStringLiteral("Automatic (Form TKN file)"));
      Trigger(&d, "OptionsCan");
    });
    // Defaults: port 1, and automatic speed, console input and register format. The two
    // optimisation boxes are on and both verification boxes are off.
    QCOMPARE(radios, QStringList({"CommSel1", "CommSpAuto", "ConsInAuto", "RegFormatAuto"}));
    QVERIFY(boxes[0] && boxes[1] && !boxes[2] && !boxes[3]);
    QCOMPARE(f_->Read("Volmar.INI"), std::string());  // Cancel writes nothing
  }

  void AStoredComPortOf13IsWrittenBackUnchanged() {
    f_->Write("Volmar.INI", "[Settings]\nComPort=13\nComSpeed=2\n");
    f_->Open();
    QStringList radios;
    Options([&](QDialog& d) {
      radios = CheckedRadios(d);
      Trigger(&d, "OptionOK");
    });
    QCOMPARE(radios, QStringList({"CommSp19200", "ConsInAuto", "RegFormatAuto"}));
    const SettingsStore stored(f_->SettingsPath());
    const ShellSettings s = ReadShellSettings(stored);
    QCOMPARE(s.comPort, 13);
    QCOMPARE(s.comSpeed, 2);
    // OK writes all six keys, changed or not, and the window re-reads them.
    for (const char* key : {"ComPort", "RevPrompt", "VerSave", "ComSpeed", "VolmarRegFormat", "ConsIn"})
      QVERIFY2(f_->Read("Volmar.INI").find(std::string(key) + "=") != std::string::npos, key);
    // The window's settings equal what was read back from the file, so it re-read them after OK.
    QCOMPARE(f_->Window().Commands().Settings(), s);
  }

  void OkStoresTheChoicesAndCancelDoesNot() {
    f_->Open();
    Options([](QDialog& d) {
      Trigger(&d, "CommSel7");
      Trigger(&d, "CommSp9600");
      Trigger(&d, "RegFormatNX");
      Trigger(&d, "ConsInAllow");
      Trigger(&d, "OptVerBackup");
      d.findChild<QLineEdit*>(QStringLiteral("PortDevice7"))->setText(QStringLiteral(" /dev/ttyUSB0 "));
      Trigger(&d, "PortVirtual");
      Trigger(&d, "OptionOK");
    });
    ShellSettings want;
    // Traced from the script: CommSel7 gives comPort 7, CommSp9600 gives comSpeed 1, RegFormatNX
    // gives volmarRegFormat 5, ConsInAllow gives consIn 2, and toggling OptVerBackup on gives
    // verSave 1.
    want.comPort = 7, want.comSpeed = 1, want.volmarRegFormat = 5, want.consIn = 2, want.verSave = 1;
    QCOMPARE(f_->Window().Commands().Settings(), want);
    const SettingsStore stored(f_->SettingsPath());
    QCOMPARE(ReadShellSettings(stored), want);
    QCOMPARE(PortDevicePath(stored, 7), std::string("/dev/ttyUSB0"));
    // Port 1 was never edited, so its path is the default /dev/ttyS0.
    QCOMPARE(PortDevicePath(stored, 1), std::string("/dev/ttyS0"));
    QVERIFY(UseVirtualModule(stored));

    // Cancel: the stored values come back, the dialog shows them next time.
    QString device;
    Options([&](QDialog& d) {
      Trigger(&d, "CommSel2");
      Trigger(&d, "OptVerBackup");
      // Read before Cancel, so it shows what the dialog loaded from storage: the trimmed path.
      device = d.findChild<QLineEdit*>(QStringLiteral("PortDevice7"))->text();
      Trigger(&d, "OptionsCan");
    });
    QCOMPARE(device, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(f_->Window().Commands().Settings(), want);
    QStringList radios;
    Options([&](QDialog& d) { radios = CheckedRadios(d); });  // closed by the frame
    QCOMPARE(radios, QStringList({"CommSel7", "CommSp9600", "ConsInAllow", "RegFormatNX"}));
  }

  // The Editor group: on at first, each box stored under its key, and
  // the window's language features follow OK at once.
  void EditorBoxesAreStoredAndReachTheEditor() {
    TVolmarIDE& w = f_->Open();
    const char* boxes[] = {"EditorLiveCheck", "EditorCompletion", "EditorGoToDefinition", "EditorHover",
                           "EditorOutline"};
    bool allOn = true;
    Options([&](QDialog& d) {
      // Folds every box into one flag. Checked still records a failure for any missing control.
      for (const char* b : boxes) allOn = allOn && Checked(d, b);
      Trigger(&d, "EditorCompletion");
      Trigger(&d, "EditorOutline");
      Trigger(&d, "OptionOK");
    });
    QVERIFY(allOn);
    EditorSettings want;
    want.completion = false, want.outline = false;
    QCOMPARE(ReadEditorSettings(SettingsStore(f_->SettingsPath())), want);
    // Searching the raw text pins the section name, the key order (LiveCheck before Completion)
    // and the 1/0 encoding, not just the parsed values.
    QVERIFY(f_->Read("Volmar.INI").find("[Editor]\nLiveCheck=1\nCompletion=0\n") != std::string::npos);
    QCOMPARE(w.Commands().Editor(), want);
    // The command layer and the editor assist object must both carry the new settings right after
    // OK.
    QCOMPARE(w.Assist().Settings(), want);
    // Cancel keeps what is stored.
    Options([](QDialog& d) {
      Trigger(&d, "EditorHover");
      Trigger(&d, "OptionsCan");
    });
    QCOMPARE(w.Assist().Settings(), want);
  }

  // The optimisation boxes are checked to survive Cancel. The jump box stays off after a cancelled
  // toggle, and the later compile reports the optimisation phase as skipped.
  void OptimisationBoxesOutliveCancelAndReachTheCompile() {
    // A minimal program, so Compile Only has a primary file to compile.
    f_->Write("p.bas", "LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\nENDFUNCTION\n");
    TVolmarIDE& w = f_->Open();
    QVERIFY(w.Commands().OpenPrimaryPath(f_->Path("p.bas"), false));
    Options([](QDialog& d) {
      Trigger(&d, "OpCompJumpOpt");
      Trigger(&d, "OptionsCan");
    });
    QVERIFY(!w.OptionsDlg()->OptimizeJumps());
    QVERIFY(w.OptionsDlg()->OptimizeAssignments());
    Trigger(&w, "CompileOnly1");
    const auto& lines = w.CompileDlg()->ReportLines();
    QVERIFY(std::find(lines.begin(), lines.end(), "OPTIMIZATION Phase Skipped") != lines.end());
  }
};

VOLIDE_TEST_CLASS(OptionsTest);

}  // namespace volide::test

#include "options_test.moc"
