/*
 * Builds the WAV conversion dialog and its overflow question. Convert first gathers the options
 * from the widgets, then opens the WAV file and, for "File Output", an output file. Next it shows
 * the chosen secondary page and runs ConvertWav with a DialogSink. The sink sends each output line
 * either to the file or to the area of the page shown at that moment. When the area fills, the
 * sink calls AskOverflow, which runs TWav2IncX modally and may switch the page. Messages from the
 * conversion go to WavResults through AddResult.
 */
#include "wav2inc_dlg.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "user_dialogs.h"
#include "wav_output_file.h"

namespace voltools {

namespace {

QString FromNative(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
// Produces the local file-name bytes that the conversion core and the file dialogs take.
std::string ToNative(const QString& text) { return QFile::encodeName(text).toStdString(); }

QListWidget* AreaList(const char* name, bool withFileOutput) {
  auto* list = new QListWidget;
  list->setObjectName(QString::fromLatin1(name));
  // Rows 0 to 7 are pages 0 to 7, and File Output is row 8, matching kFileOutputItem. The overflow
  // list leaves it out, so each of its rows is a page.
  for (int n = 1; n <= 8; ++n) list->addItem(QStringLiteral("SSF%1").arg(n));
  if (withFileOutput) list->addItem(QStringLiteral("File Output"));
  return list;
}

QLineEdit* Edit(const char* name, int maxLength) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  // maxLength counts characters. Options cuts the encoded bytes again, because one character can
  // take more than one byte.
  edit->setMaxLength(maxLength);
  return edit;
}

QPushButton* Button(const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption));
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Where the conversion writes: the area of the page shown (which the
// overflow question may change), or the output file.
class DialogSink : public WavSink {
 public:
  DialogSink(TWav2Inc& dialog, WavOutputAreas& areas, WavOutputFile* file)
      : dialog_(dialog), areas_(areas), file_(file) {}

  // SecondaryPage is read on every line, so once AskOverflow shows another page, the following
  // lines go to that page's area.
  void AppendOutputLine(const std::string& line) override {
    if (file_)
      file_->AppendLine(line);
    else
      areas_.AppendAreaLine(areas_.SecondaryPage(), line);
  }
  // A file has no capacity to overflow.
  std::size_t OutputTextLength() const override { return file_ ? 0 : areas_.AreaTextLength(areas_.SecondaryPage()); }
  // The conversion goes on only when this returns true.
  bool ContinueInAnotherArea() override { return dialog_.AskOverflow(); }
  void AddResultLine(const std::string& message) override { dialog_.AddResult(message); }

 private:
  TWav2Inc& dialog_;
  WavOutputAreas& areas_;
  // Not owned: WavConvertBClick keeps the file in a unique_ptr that outlives the sink.
  WavOutputFile* file_;
};

}  // namespace

// ---------------------------------------------------------------- TWav2IncX

TWav2IncX::TWav2IncX(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Wav2IncX"));
  setWindowTitle(QStringLiteral("Wav Overflow"));
  // Keeps the question above the main dialog while the conversion waits on it.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* text = new QLabel(QStringLiteral("The Include file exceeded the edit area capacity. Select another area."));
  text->setWordWrap(true);
  areas_ = AreaList("OverflowAreaLB", false);
  auto* areaLabel = new QLabel(QStringLiteral("Area:"));
  areaLabel->setBuddy(areas_);
  QPushButton* ok = Button("OverflowOKB", "OK");
  ok->setDefault(true);
  QPushButton* cancel = Button("OverflowCancelB", "Cancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(areaLabel);
  layout->addWidget(areas_);
  layout->addLayout(buttons);
  setFixedSize(300, 300);
}

int TWav2IncX::SelectedPage() const {
  const QList<QListWidgetItem*> selected = areas_->selectedItems();
  // Rows are page numbers here, so choosing "SSF3" gives row 2, which is page 2.
  return selected.isEmpty() ? -1 : areas_->row(selected.first());
}

// ---------------------------------------------------------------- TWav2Inc

TWav2Inc::TWav2Inc(WavOutputAreas& areas, volmar::dialogs::UserDialogs& dialogs, TWav2IncX& overflow,
                   QWidget* parent)
    : QDialog(parent), areas_(areas), dialogs_(dialogs), overflow_(overflow) {
  setObjectName(QStringLiteral("Wav2Inc"));
  setWindowTitle(QStringLiteral("WAV file to Kestrel Source Conversion Tool"));
  // Both limits come from the conversion core, so the fields accept no more than the core's
  // buffers.
  wavFile_ = Edit("WavFileE", static_cast<int>(kWavPathMax));
  target_ = AreaList("ListBox1", true);
  arrayName_ = Edit("ArrayNameE", static_cast<int>(kWavNameMax));
  sizeName_ = Edit("SizeDefE", static_cast<int>(kWavNameMax));
  results_ = new QPlainTextEdit;
  results_->setObjectName(QStringLiteral("WavResults"));
  results_->setReadOnly(true);
  // Keeps the scroll bar shown even when the results are few.
  results_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(FileRow());
  auto* middle = new QHBoxLayout;
  middle->addLayout(TargetColumn(), 2);
  middle->addLayout(OptionsColumn(), 3);
  layout->addLayout(middle);
  layout->addWidget(results_, 1);
  layout->addLayout(ButtonRow());
  setFixedSize(600, 470);
}

// "WAV File path:", the path and Browse.
QLayout* TWav2Inc::FileRow() {
  QPushButton* browse = Button("WavBrowseB", "Browse");
  // With Convert as the default button, Enter anywhere in the dialog starts a conversion rather
  // than opening Browse.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &TWav2Inc::WavBrowseBClick);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("WAV File path:")));
  row->addWidget(wavFile_, 1);
  row->addWidget(browse);
  return row;
}

// The output's list.
QLayout* TWav2Inc::TargetColumn() {
  auto* label = new QLabel(QStringLiteral("Secondary Source Area or File to Receive Output:"));
  label->setWordWrap(true);
  auto* column = new QVBoxLayout;
  column->addWidget(label);
  column->addWidget(target_);
  return column;
}

// The two names and the Encoding radio group.
QLayout* TWav2Inc::OptionsColumn() {
  auto* encoding = new QGroupBox(QStringLiteral("Encoding"));
  encoding->setObjectName(QStringLiteral("Encoding"));
  encoding0_ = new QRadioButton(QStringLiteral("7bit RLL (VM30/VM40)"));
  encoding0_->setObjectName(QStringLiteral("EncodingItem0"));
  encoding1_ = new QRadioButton(QStringLiteral("10bit n 7bit Delta RLL (VM50/VM60) "));
  encoding1_->setObjectName(QStringLiteral("EncodingItem1"));
  // Delta10 is the default encoding, because Options picks Rll7 only when the first item is
  // checked.
  encoding1_->setChecked(true);
  auto* items = new QVBoxLayout(encoding);
  items->addWidget(encoding0_);
  items->addWidget(encoding1_);

  auto* names = new QGridLayout;
  names->addWidget(new QLabel(QStringLiteral("Array or File Name:")), 0, 0);
  names->addWidget(arrayName_, 0, 1);
  names->addWidget(new QLabel(QStringLiteral("Size Define:")), 1, 0);
  names->addWidget(sizeName_, 1, 1);
  auto* column = new QVBoxLayout;
  column->addLayout(names);
  column->addWidget(encoding);
  column->addStretch(1);
  return column;
}

// The two notes, Convert and Close.
QLayout* TWav2Inc::ButtonRow() {
  QPushButton* convert = Button("WavConvertB", "Convert");
  convert->setDefault(true);
  QPushButton* close = Button("WavCancelB", "Close");
  close->setAutoDefault(false);
  connect(convert, &QPushButton::clicked, this, &TWav2Inc::WavConvertBClick);
  connect(close, &QPushButton::clicked, this, &TWav2Inc::WavCancelBClick);
  auto* notes = new QVBoxLayout;
  notes->addWidget(new QLabel(QStringLiteral("NOTE:  8 bit input files produce 8 bit scaled results")));
  notes->addWidget(new QLabel(QStringLiteral("while 12 or 16 bit input files produce 10 bit.")));
  auto* row = new QHBoxLayout;
  row->addLayout(notes, 1);
  row->addWidget(convert);
  row->addWidget(close);
  return row;
}

void TWav2Inc::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs on each show, so the list starts at the page the user is looking at rather than at the
  // previous choice.
  FormActivate();
}

void TWav2Inc::FormActivate() { target_->setCurrentRow(areas_.SecondaryPage()); }

void TWav2Inc::WavBrowseBClick() {
  std::string path = ToNative(wavFile_->text());
  bool readOnly = false;
  // The current field text is passed as the dialog's starting path. On cancel, the field keeps its
  // text.
  if (dialogs_.OpenFile(volmar::dialogs::FileDialog::OpenWav, path, readOnly)) wavFile_->setText(FromNative(path));
}

WavOptions TWav2Inc::Options() const {
  WavOptions options;
  options.path = ToNative(wavFile_->text());
  // Cuts the bytes to kWavNameMax, whatever the field allowed.
  options.arrayName = ToNative(arrayName_->text()).substr(0, kWavNameMax);
  options.sizeName = ToNative(sizeName_->text()).substr(0, kWavNameMax);
  options.encoding = encoding0_->isChecked() ? WavEncoding::Rll7 : WavEncoding::Delta10;
  return options;
}

// "File Output": the name field names the file, and the array is named
// after it.  Null (after an error box) when the file cannot be opened.
std::unique_ptr<WavOutputFile> TWav2Inc::OpenOutputFile(WavOptions& options) {
  if (options.arrayName.empty()) {
    dialogs_.ShowError("Name the output file in \"Array or File Name:\".");
    return nullptr;
  }
  // The path must be built before arrayName is replaced, because it uses the name as typed. The
  // caller's options then carry the array name derived from the file.
  const std::string path = WavOutputFilePath(options.path, options.arrayName);
  options.arrayName = WavArrayNameOfFile(options.arrayName);
  auto file = std::make_unique<WavOutputFile>();
  std::string error;
  if (file->Open(path, error)) return file;
  dialogs_.ShowError(error);
  return nullptr;
}

void TWav2Inc::WavConvertBClick() {
  WavOptions options = Options();
  std::FILE* wav = OpenWavFile(options.path);
  if (wav == nullptr) {
    dialogs_.ShowError(kWavCannotOpen);
    return;
  }
  const int item = target_->currentRow();
  std::unique_ptr<WavOutputFile> file;
  // If the output file cannot be opened, the WAV file opened above is closed, and the results and
  // the page shown are left untouched.
  if (item == kFileOutputItem && !(file = OpenOutputFile(options))) {
    std::fclose(wav);
    return;
  }
  // Results are cleared only once both files are open, so a failed attempt keeps the previous
  // messages.
  results_->clear();
  // With no current row (-1), the page is not changed and the sink writes to whatever page is
  // shown.
  if (item >= 0 && item < kFileOutputItem) areas_.ShowSecondaryPage(item);

  DialogSink sink(*this, areas_, file.get());
  FileByteSource source(wav);
  // Runs synchronously. The overflow dialog can appear inside this call, before the files are
  // closed.
  ConvertWav(source, options, sink);
  std::fclose(wav);
  if (file) {
    std::string error;
    if (file->Close(error))
      AddResult("Output appended to " + file->Path());
    else
      dialogs_.ShowError(error);
  }
  // Closes the dialog once a conversion has run, including when closing the output file reported
  // an error.
  accept();
}

bool TWav2Inc::AskOverflow() {
  // A rejected question stops the conversion. An accepted one with no area selected goes on in the
  // page already shown.
  const bool goOn = dialogs_.Exec(overflow_) == QDialog::Accepted;
  if (goOn) {
    const int page = overflow_.SelectedPage();
    if (page >= 0) areas_.ShowSecondaryPage(page);
  }
  // Returns focus to the results after the modal question closes.
  results_->setFocus(Qt::OtherFocusReason);
  return goOn;
}

// Messages are taken as native bytes, like the paths they may contain.
void TWav2Inc::AddResult(const std::string& message) { results_->appendPlainText(FromNative(message)); }

}  // namespace voltools
