/*
 * Converts a RIFF/WAVE byte stream to Kestrel source text. ConvertWav runs one Conversion: it
 * checks the RIFF/WAVE header, walks chunks to the first "fmt " chunk it can read, and checks the
 * sample size. It then encodes every "data" chunk, 8-bit samples with Rll7Encoder and 16-bit ones
 * with Delta10Encoder, whose values WriteValue gathers into INIT lines of kValuesPerLine values.
 * Messages go to the sink's results box and text to its output area. After each chunk the source
 * is skipped to the next chunk boundary, so the walk stays aligned whatever a step left unread.
 */
#include "wav_conversion.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>

#include "text_format.h"
#include "wav_encoding.h"

namespace voltools {

// ---- Byte sources ----

std::size_t FileByteSource::Read(void* buffer, std::size_t count) {
  // Once a skip has failed, every read returns 0, so the next chunk header read ends the chunk
  // walk.
  if (atEnd_) return 0;
  return std::fread(buffer, 1, count, file_);
}

void FileByteSource::Skip(std::uint64_t count) {
  // A regular file lets the position pass its end; the next read then
  // finds nothing.  Where seeking fails (or would overflow) the source
  // counts as ended.
  if (count > static_cast<std::uint64_t>(INT64_MAX) ||
      ::fseeko(file_, static_cast<off_t>(count), SEEK_CUR) != 0)
    atEnd_ = true;
}

std::size_t MemoryByteSource::Read(void* buffer, std::size_t count) {
  // n is the smaller of count and the bytes left; position_ never passes size_, so the subtraction
  // cannot wrap. With size 10, position 8 and count 4, n is 2.
  const std::size_t n = count < size_ - position_ ? count : size_ - position_;
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

void MemoryByteSource::Skip(std::uint64_t count) {
  // Comparing count with the bytes left, instead of adding it to position_, avoids overflow; a
  // skip past the end leaves position_ at size_, so later reads return 0.
  position_ = count < size_ - position_ ? position_ + static_cast<std::size_t>(count) : size_;
}

void RecordingWavSink::AppendOutputLine(const std::string& line) { output.push_back(line); }

namespace {

// The first 16 bytes of the "fmt " chunk, as far as they are used.
struct WavFormat {
  unsigned formatTag = 0;      // 1 = PCM
  unsigned channels = 0;
  unsigned long samplesPerSec = 0;
  unsigned bitsPerSample = 0;
};

constexpr std::size_t kChunkHeaderSize = 8;  // identifier and data size
constexpr std::size_t kFormatSize = 16;      // the part of "fmt " read
constexpr unsigned kPcmFormat = 1;

// Little-endian: the bytes 0x34 0x12 give 0x1234.
unsigned Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// A chunk's data with its pad byte when the size is odd.
std::uint64_t PaddedSize(std::uint32_t size) { return static_cast<std::uint64_t>(size) + (size & 1); }

// One conversion: the reading of the RIFF file and the value writer.
class Conversion {
 public:
  // substr keeps a shorter name whole and cuts a longer one to its first kWavNameMax characters.
  Conversion(ByteSource& source, const WavOptions& options, WavSink& sink)
      : source_(source),
        options_(options),
        arrayName_(options.arrayName.substr(0, kWavNameMax)),
        sizeName_(options.sizeName.substr(0, kWavNameMax)),
        sink_(sink) {}

  WavResult Run();

 private:
  enum class Header { Read, End };
  Header ReadChunkHeader(char id[4], std::uint32_t& size);
  bool ReadRiffHeader();
  bool FindFormat();
  bool SampleSizeFits();
  bool ConvertDataChunk(std::uint32_t size);
  void Convert8();
  void Convert16();
  void WriteValue(int value);
  void WriteHeaderLines();
  void CheckCapacity();
  void WriteClosingLines();
  WavResult Ended();

  // source_, options_ and sink_ are references, so their objects must outlive the Conversion;
  // ConvertWav keeps them alive for the whole run.
  ByteSource& source_;
  const WavOptions& options_;
  const std::string arrayName_;
  const std::string sizeName_;
  WavSink& sink_;
  WavFormat format_;
  WavResult result_;

  // Conversion state of one data chunk.
  long valueCount_ = 0;         // values written; the index of the next one
  int valuesOnLine_ = 0;        // 0..19
  std::string line_;            // the INIT line being built
  std::uint64_t remaining_ = 0; // bytes of the data chunk not yet read
  std::uint64_t consumed_ = 0;  // bytes of the data chunk read
};

// A short read of fewer than 8 bytes counts as the end, even when some bytes came. The id is not
// null-terminated, so callers compare it with memcmp.
Conversion::Header Conversion::ReadChunkHeader(char id[4], std::uint32_t& size) {
  std::uint8_t header[kChunkHeaderSize];
  if (source_.Read(header, sizeof header) != sizeof header) return Header::End;
  std::memcpy(id, header, 4);
  size = Le32(header + 4);
  return Header::Read;
}

// The counts gathered so far in result_ are kept; only the outcome changes.
WavResult Conversion::Ended() {
  result_.outcome = WavOutcome::EndedWithMessage;
  return result_;
}

bool Conversion::ReadRiffHeader() {
  char id[4];
  std::uint32_t size = 0;
  if (ReadChunkHeader(id, size) != Header::Read) {
    sink_.AddResultLine("Cannot read primary RIFF chunk\n");
    return false;
  }
  if (std::memcmp(id, "RIFF", 4) != 0) {
    sink_.AddResultLine("Primary chunk is not RIFF chunk");
    return false;
  }
  char form[4];
  // The RIFF size field is not used. The form type that follows it must be "WAVE".
  if (source_.Read(form, sizeof form) != sizeof form) {
    sink_.AddResultLine("RIFF header is not complete\n");
    return false;
  }
  if (std::memcmp(form, "WAVE", 4) != 0) {
    sink_.AddResultLine("RIFF header is not of WAVE type");
    return false;
  }
  return true;
}

// Chunk loop up to a usable "fmt " chunk; false at the end of the file.
bool Conversion::FindFormat() {
  for (;;) {
    char id[4];
    std::uint32_t size = 0;
    if (ReadChunkHeader(id, size) != Header::Read) return false;
    if (std::memcmp(id, "fmt ", 4) != 0) {
      source_.Skip(PaddedSize(size));
      continue;
    }
    std::uint8_t data[kFormatSize];
    // A chunk shorter than 16 bytes is not read at all, so got is 0 and the whole padded chunk is
    // skipped. A size of 14 skips 14 bytes and the search goes on.
    const std::size_t got = size < kFormatSize ? 0 : source_.Read(data, sizeof data);
    if (got != kFormatSize) {
      sink_.AddResultLine("Format chunk is not recognizable\n");
      // When the source ends inside the chunk, got is less than 16 and the next header read ends
      // the search with false.
      source_.Skip(PaddedSize(size) - got);
      continue;
    }
    format_.formatTag = Le16(data);
    format_.channels = Le16(data + 2);
    format_.samplesPerSec = Le32(data + 4);
    // Bytes 8..13 of the chunk are not used.
    format_.bitsPerSample = Le16(data + 14);
    sink_.AddResultLine(Printf("Format for input file %s is as follows:", options_.path.c_str()));
    sink_.AddResultLine(Printf("Format Tag: %d", format_.formatTag));
    sink_.AddResultLine(Printf("Channels: %d", format_.channels));
    sink_.AddResultLine(Printf("Samples per Sec: %ld", static_cast<long>(format_.samplesPerSec)));
    sink_.AddResultLine(Printf("Bits per Sample: %d", format_.bitsPerSample));
    // Passes the rest of a longer chunk: an 18-byte chunk skips 2 bytes, and a 17-byte chunk skips
    // 2 (its 1 extra byte and the pad byte).
    source_.Skip(PaddedSize(size) - kFormatSize);
    return true;
  }
}

bool Conversion::SampleSizeFits() {
  // Only the Rll7 choice limits the sample size. Under Delta10, 8-bit data is still converted by
  // Convert8 with the 7-bit encoding.
  if (options_.encoding == WavEncoding::Rll7) {
    if (format_.bitsPerSample == 8) return true;
    sink_.AddResultLine("Only 8 bit sampling supported");
    return false;
  }
  if (format_.bitsPerSample == 8 || format_.bitsPerSample == 16) return true;
  sink_.AddResultLine("Only 8 bit or 16 bit sampling supported");
  return false;
}

WavResult Conversion::Run() {
  if (!ReadRiffHeader()) return Ended();
  // No format chunk was read, so the outcome stays NoData. A "not recognizable" message may
  // already have been added.
  if (!FindFormat()) return result_;
  if (!SampleSizeFits()) return Ended();
  // Data search: every "data" chunk up to the end of the file.
  for (;;) {
    char id[4];
    std::uint32_t size = 0;
    if (ReadChunkHeader(id, size) != Header::Read) break;
    if (std::memcmp(id, "data", 4) != 0) {
      source_.Skip(PaddedSize(size));
      continue;
    }
    // The PCM and channel checks run only when a data chunk is found, after its "Samples Size"
    // message. A stereo or non-PCM file therefore ends at its first data chunk.
    if (!ConvertDataChunk(size)) return Ended();
    // Whatever the conversion left unread, and the pad byte, so that the
    // next chunk header is read where it begins.
    source_.Skip(PaddedSize(size) - consumed_);
  }
  result_.outcome = result_.dataChunks > 0 ? WavOutcome::Converted : WavOutcome::NoData;
  return result_;
}

bool Conversion::ConvertDataChunk(std::uint32_t size) {
  sink_.AddResultLine(Printf("Samples Size: %ld", static_cast<long>(size)));
  if (format_.formatTag != kPcmFormat) {
    sink_.AddResultLine("Only PCM encoding supported");
    return false;
  }
  if (format_.channels != 1) {
    sink_.AddResultLine("Only Monoaurial (single channel) supported");
    return false;
  }
  // Resetting valueCount_ makes WriteValue write the header lines again, so each data chunk gets
  // its own header block, and its INIT indexes start at 0.
  remaining_ = size;
  consumed_ = 0;
  valueCount_ = 0;
  valuesOnLine_ = 0;
  if (format_.bitsPerSample == 8) {
    Convert8();
  } else {
    Convert16();
  }
  // Runs even when the chunk gave no value. The text is then ";DEF name 0" with no header lines
  // before it.
  WriteClosingLines();
  ++result_.dataChunks;
  // Only the last chunk's count is kept; each chunk overwrites it.
  result_.valueCount = valueCount_;
  return true;
}

void Conversion::Convert8() {
  Rll7Encoder encoder([this](int value) { WriteValue(value); });
  std::uint8_t sample = 0;
  // The loop stops at the end of the chunk, at the end of the source, or when CheckCapacity sets
  // remaining_ to 0. In every case Finish still writes the pending run.
  while (remaining_ > 0 && source_.Read(&sample, 1) == 1) {
    --remaining_;
    ++consumed_;
    encoder.Add(sample);
  }
  encoder.Finish();
}

void Conversion::Convert16() {
  Delta10Encoder encoder([this](int value) { WriteValue(value); });
  std::uint8_t word[2];
  // A trailing odd byte is left unread and not counted in consumed_, so Run's skip passes it with
  // the pad byte. A 5-byte chunk reads two words (4 bytes) and skips PaddedSize(5) - 4 = 2 bytes.
  while (remaining_ >= sizeof word && source_.Read(word, sizeof word) == sizeof word) {
    remaining_ -= sizeof word;
    consumed_ += sizeof word;
    // The word is passed as an unsigned 16-bit number. The encoder keeps only its top 10 bits.
    encoder.Add(static_cast<std::uint16_t>(Le16(word)));
  }
  encoder.Finish();
}

void Conversion::WriteHeaderLines() {
  sink_.AppendOutputLine(Printf("; Format for input file %s is as follows:", options_.path.c_str()));
  sink_.AppendOutputLine(Printf("; Format Tag: %d", format_.formatTag));
  sink_.AppendOutputLine(Printf("; Channels: %d", format_.channels));
  sink_.AppendOutputLine(Printf("; Samples per Sec: %ld", static_cast<long>(format_.samplesPerSec)));
  sink_.AppendOutputLine(Printf("; Bits per Sample: %d", format_.bitsPerSample));
  sink_.AppendOutputLine(" ");
  sink_.AppendOutputLine(Printf("; ALLOC byte %s[%s]", arrayName_.c_str(), sizeName_.c_str()));
  sink_.AppendOutputLine(" ");
}

void Conversion::WriteValue(int value) {
  // The header lines come before the first value of each chunk, so a chunk with no values writes
  // none.
  if (valueCount_ == 0) WriteHeaderLines();
  if (valuesOnLine_ == 0) {
    // Each line starts with the index of its first value. The 21st value (valueCount_ 20) begins
    // "INIT name[20] v ".
    line_ = Printf("INIT %s[%ld] %d ", arrayName_.c_str(), valueCount_, value);
  } else {
    line_ += Printf("%d ", value);
  }
  ++valueCount_;
  if (++valuesOnLine_ == kValuesPerLine) {
    sink_.AppendOutputLine(line_);
    valuesOnLine_ = 0;
    // Capacity is checked only when a full line has been written, so an area can pass
    // kAreaCapacity by up to one line. A partial line is flushed by WriteClosingLines.
    CheckCapacity();
  }
}

void Conversion::CheckCapacity() {
  // RecordingWavSink reports 0 characters, so it never reaches the overflow question.
  if (sink_.OutputTextLength() <= kAreaCapacity) return;
  if (sink_.ContinueInAnotherArea()) {
    sink_.AppendOutputLine(Printf("; %s WAVE to INC Continued", options_.path.c_str()));
  } else {
    // Ends the reading of this data chunk: the read loops stop, and Run skips the unread bytes
    // using consumed_. The pending run and the closing lines are still written.
    remaining_ = 0;
  }
}

void Conversion::WriteClosingLines() {
  // Flushes a last line with fewer than 20 values.
  if (valuesOnLine_ > 0) sink_.AppendOutputLine(line_);
  valuesOnLine_ = 0;
  sink_.AppendOutputLine(" ");
  sink_.AppendOutputLine(" ");
  sink_.AppendOutputLine(Printf(";DEF %s %ld", sizeName_.c_str(), valueCount_));
  sink_.AppendOutputLine(" ");
  sink_.AppendOutputLine(" ");
}

}  // namespace

WavResult ConvertWav(ByteSource& source, const WavOptions& options, WavSink& sink) {
  return Conversion(source, options, sink).Run();
}

std::FILE* OpenWavFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  struct stat info {};
  // A failed fstat is handled like a folder: the file is closed and reported as unopenable.
  if (file != nullptr && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(file);  // a folder opens for reading here, but holds no file
    file = nullptr;
  }
  return file;
}

WavResult ConvertWavFile(const WavOptions& options, WavSink& sink) {
  std::FILE* file = OpenWavFile(options.path);
  // No message is added to the sink here; the caller shows kWavCannotOpen for the CannotOpen
  // outcome.
  if (file == nullptr) {
    WavResult result;
    result.outcome = WavOutcome::CannotOpen;
    return result;
  }
  FileByteSource source(file);
  const WavResult result = ConvertWav(source, options, sink);
  // FileByteSource does not close the file, so it is closed here after every outcome.
  std::fclose(file);
  return result;
}

}  // namespace voltools
