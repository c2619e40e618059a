/*
 * Places the "File Output" text in a file and names its array. WavOutputFilePath and
 * WavArrayNameOfFile derive the path and the array name from the dialog's name field.
 * WavOutputFile appends lines to the file in the order Open, AppendLine, Close. It records the
 * first write error and reports it at Close; the destructor only closes the file.
 */
#include "wav_output_file.h"

#include <cerrno>
#include <cstring>

namespace voltools {

namespace {

std::string CannotWrite(const std::string& path, int err) {
  return "Cannot write file " + path + ": " + std::strerror(err);
}

}  // namespace

std::string WavOutputFilePath(const std::string& wavPath, const std::string& name) {
  std::string path = name;
  const std::size_t lastSlash = path.find_last_of('/');
  const std::string last = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
  // The extension is added when the last component has no dot: "out" becomes "out.inc",
  // "dir.v/out" becomes "dir.v/out.inc", and "a.txt" stays as it is.
  if (last.find('.') == std::string::npos) path += kWavOutputExtension;
  if (!path.empty() && path.front() == '/') return path;
  const std::size_t wavSlash = wavPath.find_last_of('/');
  // A relative name goes beside the WAV file: "/snd/a.wav" with "x" gives "/snd/x.inc". A WAV path
  // with no slash leaves the name as it is.
  return wavSlash == std::string::npos ? path : wavPath.substr(0, wavSlash + 1) + path;
}

std::string WavArrayNameOfFile(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  // dot > 0 keeps a name such as ".tone" whole; "/a/tone.inc" gives "tone".
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

WavOutputFile::~WavOutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavOutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  writeError_ = 0;
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ != nullptr) return true;
  error = CannotWrite(path, errno);
  return false;
}

void WavOutputFile::AppendLine(const std::string& line) {
  if (file_ == nullptr || writeError_ != 0) return;
  // After the first failure, later lines are dropped; an errno of 0 is recorded as EIO.
  if (std::fputs(line.c_str(), file_) == EOF || std::fputs("\r\n", file_) == EOF) writeError_ = errno ? errno : EIO;
}

bool WavOutputFile::Close(std::string& error) {
  if (file_ != nullptr) {
    // Flush and close errors are kept only when no write has failed before them, so the first
    // error is the one reported.
    if (std::fflush(file_) != 0 && writeError_ == 0) writeError_ = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && writeError_ == 0) writeError_ = errno ? errno : EIO;
    file_ = nullptr;
  }
  if (writeError_ == 0) return true;
  error = CannotWrite(path_, writeError_);
  return false;
}

}  // namespace voltools
