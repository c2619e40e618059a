// WAV-to-Kestrel conversion: reads a mono PCM RIFF/WAVE file and writes
// Kestrel source text (header comments, INIT lines of encoded sample
// values, closing comments) into an output area, with the messages of the
// reading in a results box.  The conversion dialog and wav2kestrel both
// drive it through WavSink; the options are plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace voltools {

inline constexpr std::size_t kWavPathMax = 150;        // WavFileE
inline constexpr std::size_t kWavNameMax = 32;         // ArrayNameE, SizeDefE
inline constexpr std::size_t kAreaCapacity = 48000;    // characters of an output area
inline constexpr int kValuesPerLine = 20;              // values of one INIT line

// The message box of a file that cannot be opened.
inline constexpr const char* kWavCannotOpen = "Specified WAV File Can't be Opened";

// The items of the dialog's Encoding radio group.
enum class WavEncoding {
  Rll7 = 0,     // "7bit RLL (VM30/VM40)"
  Delta10 = 1,  // "10bit n 7bit Delta RLL (VM50/VM60) " (the default)
};

struct WavOptions {
  std::string path;       // shown in the text as given
  std::string arrayName;  // first kWavNameMax characters used
  std::string sizeName;   // first kWavNameMax characters used
  WavEncoding encoding = WavEncoding::Delta10;
};

// Where a conversion writes: the output area (a secondary source area, or a
// file) and the results box.
class WavSink {
 public:
  virtual ~WavSink() = default;
  // Appends one line (no line break in it) to the output area.
  virtual void AppendOutputLine(const std::string& line) = 0;
  // Characters in the output area's text, for the capacity check.
  virtual std::size_t OutputTextLength() const = 0;
  // The output area holds more than kAreaCapacity characters: the overflow
  // question.  True (OK): the following lines go to the area chosen now.
  // False (Cancel): the conversion ends after the current sample.
  virtual bool ContinueInAnotherArea() { return false; }
  // Appends one message to the results box, exactly as given (some end in
  // a line feed).
  virtual void AddResultLine(const std::string& message) = 0;
};

// A sink that keeps everything: tests, and hosts that show it afterwards.
// Its output area has no capacity limit.
class RecordingWavSink : public WavSink {
 public:
  void AppendOutputLine(const std::string& line) override;
  std::size_t OutputTextLength() const override { return 0; }
  void AddResultLine(const std::string& message) override { results.push_back(message); }

  std::vector<std::string> output;
  std::vector<std::string> results;
};

enum class WavOutcome {
  CannotOpen,        // kWavCannotOpen; nothing read
  Converted,         // every data chunk found was converted
  EndedWithMessage,  // the reading ended with one of its messages
  NoData,            // the file ended before any data chunk was converted
};

struct WavResult {
  WavOutcome outcome = WavOutcome::NoData;
  int dataChunks = 0;   // data chunks converted
  long valueCount = 0;  // values written for the last one
};

// The bytes of a WAV file.  Reads never go past the end; a skip past the
// end leaves the source at its end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;  // bytes read
  virtual void Skip(std::uint64_t count) = 0;
};

class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(std::FILE* file) : file_(file) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Skip(std::uint64_t count) override;

 private:
  std::FILE* file_;
  bool atEnd_ = false;  // a skip went past the end
};

class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Skip(std::uint64_t count) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Opens a WAV file for binary reading; null when it cannot be opened (a
// folder cannot either).
std::FILE* OpenWavFile(const std::string& path);
// Opens options.path and converts it (the dialog's Convert).
WavResult ConvertWavFile(const WavOptions& options, WavSink& sink);
// Converts the bytes of `source`; options.path is only shown.
WavResult ConvertWav(ByteSource& source, const WavOptions& options, WavSink& sink);

}  // namespace voltools
