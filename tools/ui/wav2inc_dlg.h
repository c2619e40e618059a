// The WAV conversion dialog TWav2Inc ("WAV file to Kestrel Source
// Conversion Tool") and its overflow dialog TWav2IncX ("Wav Overflow").
// The conversion itself is the tool core's; the dialog gathers its
// options, shows its messages in WavResults and hands its lines to the
// secondary area of the page shown (or, with "File Output", to a file).
#pragma once

#include <QDialog>
#include <cstddef>
#include <memory>
#include <string>

#include "wav_conversion.h"

class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

namespace volmar::dialogs {
class UserDialogs;
}  // namespace volmar::dialogs

namespace voltools {

class WavOutputFile;

// The secondary areas the conversion writes into, by notebook page (0 to
// 7 for SSF1 to SSF8).
class WavOutputAreas {
 public:
  virtual ~WavOutputAreas() = default;
  virtual int SecondaryPage() const = 0;
  virtual void ShowSecondaryPage(int page) = 0;
  // Appends one line (the bytes of its text) to the page's area.
  virtual void AppendAreaLine(int page, const std::string& line) = 0;
  // Characters of the page's area's text.
  virtual std::size_t AreaTextLength(int page) const = 0;
};

// The items of ListBox1: "SSF1" to "SSF8" (rows 0 to 7), then this one.
inline constexpr int kFileOutputItem = 8;

// "Wav Overflow": which area the conversion goes on in.  OK accepts,
// Cancel rejects.
class TWav2IncX : public QDialog {
  Q_OBJECT
 public:
  explicit TWav2IncX(QWidget* parent = nullptr);
  // The page chosen in the "Area:" list; -1 when none is selected.
  int SelectedPage() const;

 private:
  QListWidget* areas_;
};

class TWav2Inc : public QDialog {
  Q_OBJECT
 public:
  TWav2Inc(WavOutputAreas& areas, volmar::dialogs::UserDialogs& dialogs, TWav2IncX& overflow,
           QWidget* parent = nullptr);

  void WavBrowseBClick();
  void WavConvertBClick();
  void WavCancelBClick() { reject(); }
  // Selects the list item of the page shown.
  void FormActivate();

  // The overflow question (TWav2IncX): true when the conversion goes on in
  // the area chosen, whose page is then shown.
  bool AskOverflow();
  // Appends one message to WavResults.
  void AddResult(const std::string& message);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLayout* FileRow();
  QLayout* TargetColumn();
  QLayout* OptionsColumn();
  QLayout* ButtonRow();
  WavOptions Options() const;
  std::unique_ptr<WavOutputFile> OpenOutputFile(WavOptions& options);

  WavOutputAreas& areas_;
  volmar::dialogs::UserDialogs& dialogs_;
  TWav2IncX& overflow_;
  QLineEdit* wavFile_;
  QListWidget* target_;
  QLineEdit* arrayName_;
  QLineEdit* sizeName_;
  QRadioButton* encoding0_;
  QRadioButton* encoding1_;
  QPlainTextEdit* results_;
};

}  // namespace voltools
