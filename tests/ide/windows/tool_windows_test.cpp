// The tool windows: the WAV conversion dialog on WAV files built here (the
// area of the page shown, the list's choice, a file that cannot be opened,
// the overflow dialog's OK and Cancel, File Output), and the firmware image
// window on small image files.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdint>

#include "harness.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

namespace {

// Packs the low 16 bits of `v` little-endian, low byte first: Le16(0x1234) gives the bytes 0x34,
// 0x12. Le32 builds on it by writing the low half and then the high half.
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A mono 8-bit PCM WAV file of `samples`, or a stereo one.
std::string Wav8(const std::vector<int>& samples, unsigned channels = 1) {
  std::string data;
  // Each sample becomes one byte, so 200 is stored as the byte 0xC8.
  for (int s : samples) data += static_cast<char>(s);
  // The fmt chunk body is format tag 1 (PCM), the channel count and 8000 samples a second. At one
  // byte per sample per channel, the byte rate is 8000 × channels and the block align equals the
  // channel count.
  const std::string fmt = Le16(1) + Le16(channels) + Le32(8000) + Le32(8000 * channels) + Le16(channels) + Le16(8);
  // A RIFF chunk of odd length is followed by one zero pad byte that its size field leaves out.
  // Eight samples give 4+4+16 bytes of fmt chunk and 4+4+8 bytes of data chunk, 40 in all.
  const std::string chunks = "fmt " + Le32(16) + fmt + "data" + Le32(static_cast<std::uint32_t>(data.size())) + data +
                             (data.size() % 2 ? std::string(1, '\0') : "");
  // The RIFF size counts "WAVE" and everything after it: 40 + 4 = 44 for eight samples.
  return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// `count` samples that alternate between two values: one value each.
std::vector<int> Alternating(int count) {
  std::vector<int> samples;
  // Even indexes get 0 and odd ones 255, so no two neighbours are equal.
  for (int i = 0; i < count; ++i) samples.push_back(i % 2 ? 255 : 0);
  return samples;
}

// Finds the control by object name. If it is absent, this records a test failure naming it and
// still returns the null pointer.
template <typename T>
T* Child(QWidget* root, const char* name) {
  T* child = root->findChild<T*>(QString::fromLatin1(name));
  if (!child) QTest::qFail((std::string("no control ") + name).c_str(), __FILE__, __LINE__);
  return child;
}

}  // namespace

class ToolWindowsTest : public QObject {
  Q_OBJECT
 private:
  // Recreated by init() before every test and dropped by cleanup(), so each test gets a freshly
  // opened window and fixture state.
  std::unique_ptr<WindowFixture> f_;
  TVolmarIDE& W() { return f_->Window(); }
  // Splits on '\n' only, so each line of the area is one entry.
  QStringList Lines(int area) { return W().Area(area)->toPlainText().split(QLatin1Char('\n')); }

  // Fills the WAV dialog's fields; `item` is the row of ListBox1 (-1: as
  // the dialog chose it).
  static void Fill(QDialog& d, const std::string& wav, const char* array, const char* size, int item = -1,
                   bool rll7 = true) {
    Child<QLineEdit>(&d, "WavFileE")->setText(QString::fromStdString(wav));
    Child<QLineEdit>(&d, "ArrayNameE")->setText(QString::fromLatin1(array));
    Child<QLineEdit>(&d, "SizeDefE")->setText(QString::fromLatin1(size));
    // With rll7 set, EncodingItem0 is chosen. The first test shows the dialog starts with
    // EncodingItem1 checked, so the default argument switches it.
    Child<QRadioButton>(&d, rll7 ? "EncodingItem0" : "EncodingItem1")->setChecked(true);
    // A row of -1 leaves ListBox1 as the dialog set it, which follows the page shown.
    if (item >= 0) Child<QListWidget>(&d, "ListBox1")->setCurrentRow(item);
  }
  // Runs the WAV tool with `script` working the dialog (and the overflow
  // dialog, which comes to the same script).
  void Wav(std::function<void(QDialog&)> script) {
    // The script has to be stored before the trigger, because the modal dialog opens during it.
    // Each call replaces the previous script.
    f_->dialogs.modalScript = std::move(script);
    Trigger(&W(), "WAVtoINIconversion1");
  }

 private slots:
  void init() {
    f_ = std::make_unique<WindowFixture>();
    f_->Open();
  }
  void cleanup() { f_.reset(); }

  void ConvertAppendsToTheAreaOfThePageShown() {
    // Runs of 10×4, 200×2 and 7×2 go in. The test expects six output values, and SNDSIZE is
    // defined as 6.
    f_->Write("s.wav", Wav8({10, 10, 10, 10, 200, 200, 7, 7}));
    const std::string wav = f_->Path("s.wav");
    // The preloaded "; mine" line shows that the conversion appends rather than replaces.
    W().Area(3)->setPlainText(QStringLiteral("; mine\n"));
    // Page index 2 shows area 3. List rows match page indexes, so row r writes into Area(r + 1),
    // as the other tests also show.
    W().SecondTab()->setCurrentIndex(2);
    int row = -1;
    bool visibleAfter = true;
    QString defaultEncoding;
    Wav([&](QDialog& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("WAV file to Kestrel Source Conversion Tool"));
      row = Child<QListWidget>(&d, "ListBox1")->currentRow();
      defaultEncoding = Child<QRadioButton>(&d, "EncodingItem1")->isChecked() ? "1" : "0";
      Fill(d, wav, "SND", "SNDSIZE");
      Trigger(&d, "WavConvertB");
      // A successful Convert hides the dialog while the script is still running.
      visibleAfter = d.isVisible();
    });
    QCOMPARE(row, 2);
    QCOMPARE(defaultEncoding, QStringLiteral("1"));
    QVERIFY(!visibleAfter);
    const QStringList expected = {
        "; mine",
        QString::fromStdString("; Format for input file " + wav + " is as follows:"),
        "; Format Tag: 1", "; Channels: 1", "; Samples per Sec: 8000", "; Bits per Sample: 8", " ",
        "; ALLOC byte SND[SNDSIZE]", " ",
        "INIT SND[0] 133 2 228 228 131 131 ",
        " ", " ", ";DEF SNDSIZE 6", " ", " "};
    QCOMPARE(Lines(3), expected);
    QVERIFY(W().AreaModified(3));
    // Polls while processing events, because focus is only given once the event loop runs.
    QVERIFY(QTest::qWaitFor([&] { return W().Area(3)->hasFocus(); }));

    // The messages stay in WavResults until the next Convert.
    QString results;
    // This second run only opens the dialog and reads it. The messages drop the "; " prefix the
    // area gets, and add the input sample count.
    Wav([&](QDialog& d) { results = Child<QPlainTextEdit>(&d, "WavResults")->toPlainText(); });
    QCOMPARE(results.split(QLatin1Char('\n')),
             QStringList({QString::fromStdString("Format for input file " + wav + " is as follows:"),
                          "Format Tag: 1", "Channels: 1", "Samples per Sec: 8000", "Bits per Sample: 8",
                          "Samples Size: 8"}));
  }

  void TheListChoosesTheAreaAndAFileThatCannotBeOpenedKeepsTheDialog() {
    // Two channels with four samples, used to reach the mono-only refusal.
    f_->Write("st.wav", Wav8({1, 2, 3, 4}, 2));
    bool visibleAfter = false;
    QString results;
    Wav([&](QDialog& d) {
      Fill(d, f_->Path("missing.wav"), "A", "N", 4);
      Trigger(&d, "WavConvertB");
      // A file that cannot be opened leaves the dialog up and raises one error box.
      visibleAfter = d.isVisible();
      Fill(d, f_->Path("st.wav"), "A", "N", 4);
      Trigger(&d, "WavConvertB");
      results = Child<QPlainTextEdit>(&d, "WavResults")->toPlainText();
    });
    QVERIFY(visibleAfter);
    QCOMPARE(f_->dialogs.errors, std::vector<std::string>{"Specified WAV File Can't be Opened"});
    // Row 4 switches to page 4 even though the stereo file was refused, and Area(5) stays empty.
    QCOMPARE(W().SecondTab()->currentIndex(), 4);
    QVERIFY(results.endsWith(QStringLiteral("Samples Size: 4\nOnly Monoaurial (single channel) supported")));
    QVERIFY(W().Area(5)->toPlainText().isEmpty());
  }

  void OverflowGoesOnInTheAreaChosenOrEndsTheConversion() {
    f_->Write("long.wav", Wav8(Alternating(45)));
    const std::string wav = f_->Path("long.wav");
    // Area 1 is preloaded with 48001 characters on one line, so appending runs into the overflow
    // dialog, which is expected exactly once a round.
    const QString full(48001, QLatin1Char('x'));
    // The first round answers OK and the second Cancel. Both rounds reset the areas and the page,
    // because they share one fixture.
    for (bool ok : {true, false}) {
      W().Area(1)->setPlainText(full);
      W().Area(2)->clear();
      W().SecondTab()->setCurrentIndex(0);
      int overflows = 0;
      Wav([&](QDialog& d) {
        // The conversion dialog and the overflow dialog share one script and are told apart by
        // object name. The early return keeps the overflow branch from filling fields or
        // converting again.
        if (d.objectName() == QLatin1String("Wav2IncX")) {
          ++overflows;
          QCOMPARE(d.windowTitle(), QStringLiteral("Wav Overflow"));
          QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
          // Row 1 continues in Area(2), shown on page 1.
          Child<QListWidget>(&d, "OverflowAreaLB")->setCurrentRow(1);
          Trigger(&d, ok ? "OverflowOKB" : "OverflowCancelB");
          return;
        }
        Fill(d, wav, "LONG", "LEN", 0);
        Trigger(&d, "WavConvertB");
      });
      QCOMPARE(overflows, 1);
      const QStringList first = Lines(1), second = Lines(2);
      if (ok) {
        // The first INIT line filled SSF1; the rest went on in SSF2.
        QCOMPARE(W().SecondTab()->currentIndex(), 1);
        // The preloaded line, the eight header lines ("; Format…" through the blank after ALLOC)
        // and one INIT line.
        QCOMPARE(first.size(), 1 + 8 + 1);
        QVERIFY(first.last().startsWith(QStringLiteral("INIT LONG[0] 128 255 ")));
        QCOMPARE(second.first(), QString::fromStdString("; " + wav + " WAVE to INC Continued"));
        // The first INIT line held 20 values, so the continuation starts at index 20.
        QVERIFY(second[1].startsWith(QStringLiteral("INIT LONG[20] ")));
        // Alternating samples form no runs, so all 45 samples count. The DEF line is followed by
        // two " " lines, which puts it third from the end.
        QCOMPARE(second.at(second.size() - 3), QStringLiteral(";DEF LEN 45"));
      } else {
        // Cancel: the conversion ends after the sample that filled the line.
        QCOMPARE(W().SecondTab()->currentIndex(), 0);
        QVERIFY(W().Area(2)->toPlainText().isEmpty());
        QCOMPARE(first.at(first.size() - 3), QStringLiteral(";DEF LEN 20"));
      }
    }
  }

  void FileOutputAppendsToTheNamedFileBesideTheWav() {
    f_->Write("s.wav", Wav8({10, 10, 10, 10, 200, 200, 7, 7}));
    QString results;
    for (int round = 0; round < 2; ++round) {
      Wav([&](QDialog& d) {
        // Row 8 is "File Output". The text goes to a file named after the array, tune.inc, in the
        // WAV's folder.
        Fill(d, f_->Path("s.wav"), "tune", "TUNESIZE", 8);
        QCOMPARE(Child<QListWidget>(&d, "ListBox1")->currentItem()->text(), QStringLiteral("File Output"));
        Trigger(&d, "WavConvertB");
      });
    }
    Wav([&](QDialog& d) { results = Child<QPlainTextEdit>(&d, "WavResults")->toPlainText(); });
    const std::string one = "; Format for input file " + f_->Path("s.wav") +
                            " is as follows:\r\n; Format Tag: 1\r\n; Channels: 1\r\n; Samples per Sec: 8000\r\n"
                            "; Bits per Sample: 8\r\n \r\n; ALLOC byte tune[TUNESIZE]\r\n \r\n"
                            "INIT tune[0] 133 2 228 228 131 131 \r\n \r\n \r\n;DEF TUNESIZE 6\r\n \r\n \r\n";
    // Two rounds append the same block twice. Lines in the file end in "\r\n", unlike the areas.
    QCOMPARE(f_->Read("tune.inc"), one + one);
    QVERIFY(results.endsWith(QString::fromStdString("Output appended to " + f_->Path("tune.inc"))));
    // Checks that areas 1 through kAreaCount - 1 stayed empty.
    for (int a = 1; a < kAreaCount; ++a) QVERIFY(W().Area(a)->toPlainText().isEmpty());
  }

  void TheImageWindowShowsWhatTheImageSays() {
    // The key "#cur_subver" is in lower case but is still read. Its value "b" is shown as "B", as
    // the checksums are upper-cased too.
    f_->Write("a.msu",
              "#IMAGE_TYPE=1\n#MANU_CODE=4711\n#PROD_CODE=42\n#CUR_MAJVER=1\n#CUR_MINVER=7\n#cur_subver=b\n"
              "#NEW_MAJVER=2\n#NEW_MINVER=0\n#NEW_SUBVER=a\n#CUR_CHECKSUM=1a2b\n#NEW_CHECKSUM=beef\n"
              "#COMMENT_L2=second line\nx12 3456789\nx12AB;CD\n");
    // b.msu gives only PROD_CODE and an IMAGE_TYPE that the window reports as unsupported.
    f_->Write("b.msu", "#PROD_CODE=7\n#IMAGE_TYPE=4\n");
    // Each queued answer serves one browse request, in order. The first ProtoBrowseBut reads a.msu
    // and the second reads b.msu.
    f_->dialogs.files.push_back({true, f_->Path("a.msu")});
    f_->dialogs.files.push_back({true, f_->Path("b.msu")});
    QStringList first, second;
    // Gathers, in a fixed order, the nine edit fields, the three labels, the information memo and
    // the debug label, or "(hidden)" when that label is not visible.
    auto fields = [](QDialog& d) {
      QStringList shown;
      for (const char* name : {"ImageFileNameEdit", "ManuCodeEdit", "ProductCodeEdit", "CurVerMajEdit",
                               "CurVerMinEdit", "CurVerSubEdit", "NewVerMajEdit", "NewVerMinEdit", "NewVerSubEdit"})
        shown << Child<QLineEdit>(&d, name)->text();
      for (const char* name : {"ImageDetailLabel", "CurrentVersionChecksumLabel", "NewVersionChecksumLabel"})
        shown << Child<QLabel>(&d, name)->text();
      shown << Child<QPlainTextEdit>(&d, "InformationMemo")->toPlainText();
      auto* debug = Child<QLabel>(&d, "DebugLabel");
      shown << (debug->isVisible() ? debug->text() : QStringLiteral("(hidden)"));
      return shown;
    };
    bool readOnly = true;
    QString initialName, typedProduct;
    f_->dialogs.modalScript = [&](QDialog& d) {
      QCOMPARE(d.objectName(), QStringLiteral("ImagePropertiesForm"));
      QCOMPARE(d.windowTitle(), QStringLiteral("Firmware Image Update"));
      QVERIFY(!Child<QPushButton>(&d, "UpdateBut")->isVisible());
      initialName = Child<QLineEdit>(&d, "ImageFileNameEdit")->text();
      for (QLineEdit* e : d.findChildren<QLineEdit*>())
        if (e->objectName() != QLatin1String("ImageFileNameEdit")) readOnly = readOnly && e->isReadOnly();
      Trigger(&d, "ProtoBrowseBut");
      first = fields(d);
      Trigger(&d, "ProtoBrowseBut");
      second = fields(d);
      // Enter in the name field reads the file named there.
      auto* name = Child<QLineEdit>(&d, "ImageFileNameEdit");
      name->setText(QString::fromStdString(f_->Path("a.msu")));
      // Return reads a.msu again without a browse request, which is why fileRequests stays at two.
      QTest::keyClick(name, Qt::Key_Return);
      typedProduct = Child<QLineEdit>(&d, "ProductCodeEdit")->text();
      Trigger(&d, "CancelBut");
    };
    Trigger(&W(), "FirmwareUpdate1");
    // Two requests, from the two browse clicks. Return in the name field adds none.
    QCOMPARE(f_->dialogs.fileRequests.size(), size_t(2));
    QCOMPARE(f_->dialogs.fileRequests[0].dialog, FileDialog::OpenUpdateImage);
    QCOMPARE(initialName, QStringLiteral("Enter File Name or Select Image File"));
    QVERIFY(readOnly);
    const QString a = QString::fromStdString(f_->Path("a.msu"));
    QCOMPARE(first, QStringList({a, "4711", "42", "1", "7", "B", "2", "0", "A", "PIC16; 200h boot ; 1000h size; Double",
                                 "Check Sum: 1A2B", "Check Sum: BEEF", "\nSECOND LINE", "(hidden)"}));
    // The second image names only the product code; the rest stays.
    first[0] = QString::fromStdString(f_->Path("b.msu"));
    first[2] = QStringLiteral("7");
    first.last() = QStringLiteral("Unsupported IMAGE_TYPE in MSU file");
    QCOMPARE(second, first);
    QCOMPARE(typedProduct, QStringLiteral("42"));
  }
};

VOLIDE_TEST_CLASS(ToolWindowsTest);

}  // namespace volide::test

#include "tool_windows_test.moc"
