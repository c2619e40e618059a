// The firmware image window TImagePropertiesForm ("Firmware Image
// Update"): Browse chooses an update image (.msu) and ReadUpdateImage
// reads it; the window shows the fields it read.  The fields of the
// connected module and the Update button belong to a module update that
// this window does not perform: they stay empty and hidden.
#pragma once

#include <QDialog>
#include <memory>

#include "update_image.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace volmar::dialogs {
class ShellDialogs;
}

namespace voltools {

class TImagePropertiesForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImagePropertiesForm(volmar::dialogs::ShellDialogs& dialogs, QWidget* parent = nullptr);
  ~TImagePropertiesForm() override;

  void ProtoBrowseButClick();
  void CancelButClick() { reject(); }
  // Reads the image named in ImageFileNameEdit (Browse, or Enter in the
  // field) and shows what it read.  The result is ReadUpdateImage's.
  bool ReadImage();

  const ImageWordTable& Words() const { return *words_; }
  const ImageProperties& Properties() const { return shown_; }

 private:
  QLineEdit* Field(const char* name);
  QGridLayout* ImageGrid();
  QHBoxLayout* ButtonRow();
  void Show();

  volmar::dialogs::ShellDialogs& dialogs_;
  ImageProperties shown_;                 // what the fields show
  std::unique_ptr<ImageWordTable> words_; // the image word table, allocated once
  QLineEdit* fileName_;
  QLabel* imageDetail_;
  QLineEdit* manuCode_;
  QLineEdit* productCode_;
  QLineEdit* curMaj_;
  QLineEdit* curMin_;
  QLineEdit* curSub_;
  QLabel* curChecksum_;
  QLineEdit* newMaj_;
  QLineEdit* newMin_;
  QLineEdit* newSub_;
  QLabel* newChecksum_;
  QPlainTextEdit* information_;
  QLabel* debug_;
};

}  // namespace voltools
