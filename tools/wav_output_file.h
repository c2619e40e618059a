// "File Output" of the WAV conversion dialog: the converted text appended
// to a file instead of a secondary area.  The dialog's "Array or File
// Name:" field then names the file; the array in the text is named after
// the file.
#pragma once

#include <cstdio>
#include <string>

namespace voltools {

// The extension a file name without one gets.
inline constexpr const char* kWavOutputExtension = ".inc";

// The file `name` names: beside the WAV file when it is a bare or relative
// name, as given when it starts with "/"; kWavOutputExtension added when
// its last component has no extension.
std::string WavOutputFilePath(const std::string& wavPath, const std::string& name);

// The array named after the file: the last component of `name` without
// its extension.
std::string WavArrayNameOfFile(const std::string& name);

// The output file, opened for appending: what it held stays, as an area's
// text does.  Every line ends in CR LF, as the IDE writes its files.
class WavOutputFile {
 public:
  WavOutputFile() = default;
  ~WavOutputFile();
  WavOutputFile(const WavOutputFile&) = delete;
  WavOutputFile& operator=(const WavOutputFile&) = delete;

  // False with "Cannot write file PATH: reason" when it cannot be opened.
  bool Open(const std::string& path, std::string& error);
  void AppendLine(const std::string& line);
  // Closes the file; false with the reason when a write failed.
  bool Close(std::string& error);
  const std::string& Path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int writeError_ = 0;  // errno of the first failed write
};

}  // namespace voltools
