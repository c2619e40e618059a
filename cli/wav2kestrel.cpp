// wav2kestrel: the WAV-to-Kestrel conversion on the command line.  The
// lines the conversion writes go to standard output (or -o FILE), the
// messages of the results box to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "wav_conversion.h"

namespace {

using voltools::WavOutcome;

// These three are the only statuses main returns; --help also exits with kExitConverted.
constexpr int kExitConverted = 0;
constexpr int kExitMessage = 1;   // the reading ended with a message, or found no data
constexpr int kExitBadUse = 2;    // bad arguments, or a file that cannot be opened

// Printed to standard output for --help, and by BadUse to standard error after its message.
const char* const kUsage =
    "Usage: wav2kestrel [--encoding 0|1] [--array NAME] [--size NAME] [-o FILE] WAV\n"
    "\n"
    "Turns a mono PCM WAV file into Kestrel source: comment lines that describe\n"
    "the sound, INIT lines that fill a byte array with the encoded samples, and\n"
    "closing comment lines that give the array's size.\n"
    "\n"
    "  --encoding 0   7bit RLL (VM30/VM40): 8-bit files only\n"
    "  --encoding 1   10bit n 7bit Delta RLL (VM50/VM60), the default: 8-bit files\n"
    "                 give 7-bit run-length values, 16-bit files 10-bit delta values\n"
    "  --array NAME   name of the array (default WAVDATA, at most 32 characters)\n"
    "  --size NAME    name of the size constant (default WAVSIZE, at most 32 characters)\n"
    "  -o FILE        write the source to FILE instead of standard output\n"
    "  --help         show this text\n"
    "\n"
    "The messages of the reading go to standard error.  Exit status: 0 the data\n"
    "was converted, 1 the reading ended with a message or found no data, 2 bad\n"
    "arguments or a file that cannot be opened.\n";

// Filled by ParseArguments; once help is set, the fields parsed so far are left as they are and
// main only prints kUsage.
struct Arguments {
  voltools::WavOptions options;
  std::string outputPath;  // empty: standard output
  bool help = false;
};

// The conversion's lines to a stream, its messages to standard error.
class StreamSink : public voltools::WavSink {
 public:
  explicit StreamSink(std::FILE* out) : out_(out) {}
  void AppendOutputLine(const std::string& line) override {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
  }
  std::size_t OutputTextLength() const override { return 0; }  // a stream never fills
  void AddResultLine(const std::string& message) override {
    // One message a line: a message that ends in a line feed gets no second.
    std::string_view text = message;
    // An empty message still prints one empty line; "done\n" prints as "done" followed by a single
    // line feed.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // The precision limits output to the view's length, so the trimmed text needs no terminating
    // NUL.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }

 private:
  std::FILE* out_;
};

// Always returns false so parsers can end with return BadUse(...); the whole usage text follows
// the message.
bool BadUse(const std::string& message) {
  std::fprintf(stderr, "wav2kestrel: %s\n%s", message.c_str(), kUsage);
  return false;
}

// An option's value: the next argument, or the text after "=".
bool TakeValue(int argc, char** argv, int& i, std::string_view arg, std::string_view name, std::string& value,
               bool& matched) {
  // matched tells the caller the argument was this option, even when its value is missing and
  // false is returned.
  matched = false;
  if (arg == name) {
    matched = true;
    if (i + 1 >= argc) return BadUse(std::string(name) + " needs a value");
    // Takes the next argument as it is, even one starting with '-': "-o --help" writes to a file
    // named --help; ++i makes the caller's loop skip it.
    value = argv[++i];
    return true;
  }
  // Only NAME=VALUE matches here: "--array=X" gives X and "--array=" an empty value, while
  // "--arrayX" or "-ofile" stay unmatched and fail as unknown options.
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    matched = true;
    value = std::string(arg.substr(name.size() + 1));
  }
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
  args.options.arrayName = "WAVDATA";
  args.options.sizeName = "WAVSIZE";
  // Kept as text so that the last --encoding given wins; it is checked only after every argument
  // is read.
  std::string encoding = "1";
  bool havePath = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool matched = false;
    // Help ends parsing at once, so arguments after it are never checked, while an error in an
    // argument before it still wins.
    if (arg == "--help" || arg == "-h") {
      args.help = true;
      return true;
    }
    if (!TakeValue(argc, argv, i, arg, "--encoding", encoding, matched)) return false;
    if (matched) continue;
    if (!TakeValue(argc, argv, i, arg, "--array", args.options.arrayName, matched)) return false;
    if (matched) continue;
    if (!TakeValue(argc, argv, i, arg, "--size", args.options.sizeName, matched)) return false;
    if (matched) continue;
    if (!TakeValue(argc, argv, i, arg, "-o", args.outputPath, matched)) return false;
    if (matched) continue;
    if (arg.size() > 1 && arg.front() == '-') return BadUse("unknown option " + std::string(arg));
    if (havePath) return BadUse("only one WAV file can be converted");
    args.options.path = std::string(arg);
    havePath = true;
  }
  if (!havePath) return BadUse("no WAV file named");
  // These checks run after the loop and see only final values, so "--encoding 2 --encoding 0"
  // passes.
  if (encoding != "0" && encoding != "1") return BadUse("--encoding takes 0 or 1");
  args.options.encoding = encoding == "0" ? voltools::WavEncoding::Rll7 : voltools::WavEncoding::Delta10;
  if (args.options.path.size() > voltools::kWavPathMax)
    return BadUse("the WAV path is longer than " + std::to_string(voltools::kWavPathMax) + " characters");
  if (args.options.arrayName.size() > voltools::kWavNameMax || args.options.sizeName.size() > voltools::kWavNameMax)
    return BadUse("array and size names are at most " + std::to_string(voltools::kWavNameMax) + " characters");
  return true;
}

// CannotOpen, and any outcome not listed, falls out of the switch to kExitBadUse.
int ExitStatus(WavOutcome outcome) {
  switch (outcome) {
    case WavOutcome::Converted:
      return kExitConverted;
    case WavOutcome::EndedWithMessage:
    case WavOutcome::NoData:
      return kExitMessage;
    case WavOutcome::CannotOpen:
      break;
  }
  return kExitBadUse;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) return kExitBadUse;
  if (args.help) {
    std::fputs(kUsage, stdout);
    return kExitConverted;
  }
  // The WAV file first, so that a file that cannot be read leaves -o FILE alone.
  std::FILE* wav = voltools::OpenWavFile(args.options.path);
  if (wav == nullptr) {
    std::fprintf(stderr, "%s\n", voltools::kWavCannotOpen);
    return kExitBadUse;
  }
  std::FILE* out = stdout;
  if (!args.outputPath.empty()) {
    out = std::fopen(args.outputPath.c_str(), "w");
    if (out == nullptr) {
      // The WAV file is already open, so it is closed before returning.
      std::fprintf(stderr, "wav2kestrel: cannot write %s: %s\n", args.outputPath.c_str(), std::strerror(errno));
      std::fclose(wav);
      return kExitBadUse;
    }
  }
  StreamSink sink(out);
  voltools::FileByteSource source(wav);
  // Each line goes straight to out through the sink; the messages reach standard error during the
  // call.
  const voltools::WavResult result = voltools::ConvertWav(source, args.options, sink);
  std::fclose(wav);
  // Flushing first makes buffered write errors show in ferror before out is closed.
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  // Saved now because the fclose below can overwrite errno before the message at the written
  // check.
  const int errorCode = errno;
  // A failed close is reported here only when the flush succeeded, so each failure prints one
  // message; standard output is never closed.
  if (out != stdout && std::fclose(out) != 0 && written) {
    std::fprintf(stderr, "wav2kestrel: cannot write %s: %s\n", args.outputPath.c_str(), std::strerror(errno));
    return kExitBadUse;
  }
  if (!written) {
    std::fprintf(stderr, "wav2kestrel: cannot write %s: %s\n",
                 args.outputPath.empty() ? "standard output" : args.outputPath.c_str(), std::strerror(errorCode));
    return kExitBadUse;
  }
  // Reached only when the output was written; then the conversion's outcome alone picks the
  // status.
  return ExitStatus(result.outcome);
}
