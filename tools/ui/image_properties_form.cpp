/*
 * Builds a fixed-size, read-only dialog that shows the header fields of an update image file. A
 * path reaches ReadImage either from Browse, through the shell file dialog, or from Enter in the
 * file name field. ReadImage converts that path to native bytes and has ReadUpdateImage fill
 * shown_ and the word table. Show then copies shown_ into the widgets. shown_ is the only state
 * kept between reads, and Show is the one place that writes the image widgets, so they reflect
 * shown_ after the constructor and after each read.
 */
#include "image_properties_form.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell_dialogs.h"

namespace voltools {

namespace {

// Caps the joined Information text, not the number of comment lines; Show cuts the text after
// joining.
constexpr int kInformationMax = 1000;  // characters InformationMemo holds

// decodeName turns the local file-name encoding back into text, and ReadImage's encodeName
// reverses it, so a path picked in Browse keeps its bytes through the field.
QString FromNative(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

QLabel* Label(const char* name, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text));
  // An empty name leaves the object name unset.
  if (*name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

QPushButton* Button(const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption));
  button->setObjectName(QString::fromLatin1(name));
  // Without this, a focused button would become the dialog's default and take Enter, which the
  // file name field needs for returnPressed.
  button->setAutoDefault(false);
  return button;
}

// A version as major "." minor and sub-version letter.
QHBoxLayout* VersionRow(QLineEdit* major, QLineEdit* minor, QLineEdit* sub, QLabel* checksum) {
  auto* row = new QHBoxLayout;
  row->addWidget(major);
  row->addWidget(new QLabel(QStringLiteral(".")));
  row->addWidget(minor);
  row->addWidget(sub);
  row->addSpacing(12);
  row->addWidget(checksum, 1);
  return row;
}

}  // namespace

// Every image field is read-only, so the user can change nothing but the file name.
QLineEdit* TImagePropertiesForm::Field(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  return edit;
}

TImagePropertiesForm::TImagePropertiesForm(volmar::dialogs::ShellDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), words_(std::make_unique<ImageWordTable>()) {
  setObjectName(QStringLiteral("ImagePropertiesForm"));
  setWindowTitle(QStringLiteral("Firmware Image Update"));
  fileName_ = new QLineEdit(QStringLiteral("Enter File Name or Select Image File"));
  fileName_->setObjectName(QStringLiteral("ImageFileNameEdit"));
  connect(fileName_, &QLineEdit::returnPressed, this, &TImagePropertiesForm::ReadImage);
  imageDetail_ = Label("ImageDetailLabel", "");
  manuCode_ = Field("ManuCodeEdit");
  productCode_ = Field("ProductCodeEdit");
  curMaj_ = Field("CurVerMajEdit");
  curMin_ = Field("CurVerMinEdit");
  curSub_ = Field("CurVerSubEdit");
  curChecksum_ = Label("CurrentVersionChecksumLabel", "");
  newMaj_ = Field("NewVerMajEdit");
  newMin_ = Field("NewVerMinEdit");
  newSub_ = Field("NewVerSubEdit");
  newChecksum_ = Label("NewVersionChecksumLabel", "");
  for (QLineEdit* e : {curMaj_, curMin_, curSub_, newMaj_, newMin_, newSub_}) e->setMaximumWidth(48);
  information_ = new QPlainTextEdit;
  information_->setObjectName(QStringLiteral("InformationMemo"));
  information_->setReadOnly(true);
  debug_ = Label("DebugLabel", "");
  debug_->setWordWrap(true);
  debug_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(ImageGrid(), 1);
  layout->addLayout(ButtonRow());
  setFixedSize(560, 520);
  // Fills the widgets from shown_ as it stands before any image is read.
  Show();
}

// The image's fields, then the connected module's.
QGridLayout* TImagePropertiesForm::ImageGrid() {
  QPushButton* browse = Button("ProtoBrowseBut", "Browse");
  connect(browse, &QPushButton::clicked, this, &TImagePropertiesForm::ProtoBrowseButClick);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileName_, 1);
  fileRow->addWidget(browse);
  auto* productRow = new QHBoxLayout;
  productRow->addWidget(manuCode_);
  productRow->addWidget(productCode_);

  auto* grid = new QGridLayout;
  int row = 0;
  // Each call puts a label in column 0 and a layout in column 1, then moves to the next row;
  // widgets that are not layouts are added directly with the same row counter.
  auto add = [&](const char* label, QLayout* fields) {
    grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    grid->addLayout(fields, row++, 1);
  };
  add("Image File:", fileRow);
  grid->addWidget(new QLabel(QStringLiteral("Image Type:")), row, 0);
  grid->addWidget(imageDetail_, row++, 1);
  add("Product Name:", productRow);
  add("Current Version:", VersionRow(curMaj_, curMin_, curSub_, curChecksum_));
  add("New Version:", VersionRow(newMaj_, newMin_, newSub_, newChecksum_));
  grid->addWidget(new QLabel(QStringLiteral("Information:")), row, 0, Qt::AlignTop);
  // Only the Information row stretches, so the memo takes the height the fixed dialog size leaves
  // over.
  grid->setRowStretch(row, 1);
  grid->addWidget(information_, row++, 1);
  // The status label spans both columns, so a long error wraps across the dialog's full width.
  grid->addWidget(debug_, row++, 0, 1, 2);

  // The connected module's fields: never filled.
  auto* connRow = new QHBoxLayout;
  // These fields have no member pointers, so Show cannot reach them.
  connRow->addWidget(Field("ConnProdManuEdit"));
  connRow->addWidget(Field("ConnProdCodeEdit"));
  add("Connected Product:", connRow);
  QLineEdit* insMaj = Field("InsVerMajEdit");
  QLineEdit* insMin = Field("InsVerMinEdit");
  QLineEdit* insSub = Field("InsVerSubEdit");
  for (QLineEdit* e : {insMaj, insMin, insSub}) e->setMaximumWidth(48);
  add("Installed Version:", VersionRow(insMaj, insMin, insSub, Label("InsCheckSumLabel", "Check Sum:")));
  return grid;
}

// Update (hidden: this window updates no module) and Cancel.
QHBoxLayout* TImagePropertiesForm::ButtonRow() {
  QPushButton* update = Button("UpdateBut", "Update");
  update->hide();
  QPushButton* cancel = Button("CancelBut", "Cancel");
  connect(cancel, &QPushButton::clicked, this, &TImagePropertiesForm::CancelButClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(update);
  buttons->addWidget(cancel);
  return buttons;
}

TImagePropertiesForm::~TImagePropertiesForm() = default;

void TImagePropertiesForm::ProtoBrowseButClick() {
  std::string path;
  bool readOnly = false;
  // A cancelled dialog returns false and leaves the field and the shown fields as they were;
  // readOnly is ignored.
  if (!dialogs_.OpenFile(volmar::dialogs::FileDialog::OpenUpdateImage, path, readOnly)) return;
  fileName_->setText(FromNative(path));
  ReadImage();
}

bool TImagePropertiesForm::ReadImage() {
  // ImageReader only assigns the fields that an image's directives set. A field the new image
  // lacks therefore keeps the value shown_ held from an earlier read.
  const bool result = ReadUpdateImage(QFile::encodeName(fileName_->text()).toStdString(), shown_, *words_);
  // Runs whatever the result, so a status such as the path length error is shown even when no file
  // was read.
  Show();
  return result;
}

void TImagePropertiesForm::Show() {
  imageDetail_->setText(QString::fromStdString(shown_.imageDetail));
  manuCode_->setText(QString::fromStdString(shown_.manuCode));
  productCode_->setText(QString::fromStdString(shown_.productCode));
  curMaj_->setText(QString::fromStdString(shown_.curVerMaj));
  curMin_->setText(QString::fromStdString(shown_.curVerMin));
  curSub_->setText(QString::fromStdString(shown_.curVerSub));
  curChecksum_->setText(QString::fromStdString(shown_.curChecksumText));
  newMaj_->setText(QString::fromStdString(shown_.newVerMaj));
  newMin_->setText(QString::fromStdString(shown_.newVerMin));
  newSub_->setText(QString::fromStdString(shown_.newVerSub));
  newChecksum_->setText(QString::fromStdString(shown_.newChecksumText));
  QStringList lines;
  // information can hold empty entries for comment lines the image skipped: an image with only
  // COMMENT_L3 gives two blank lines and then its text.
  for (const std::string& line : shown_.information) lines << FromNative(line);
  // For example, 20 comment lines of 60 characters join to 1219 characters, and only the first
  // 1000 are shown.
  information_->setPlainText(lines.join(QLatin1Char('\n')).left(kInformationMax));
  // The status may name the image's path, which keeps its bytes.
  debug_->setText(FromNative(shown_.status));
  debug_->setVisible(shown_.statusShown);
}

}  // namespace voltools
