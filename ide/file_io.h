// Whole-file reading and writing for the shell's file commands, with the
// platform's reason in the error text, and the kit's folders.
#pragma once

#include <string>

namespace volide {

// The longest path an area keeps as its file name.
inline constexpr int kAreaFileNameMax = 150;

// Characters of a path (UTF-8 sequences count once; stray bytes count
// one each).
int PathCharacterCount(const std::string& path);
// True when `path` fits an area's file name; else `error` says why not.
bool CheckAreaPath(const std::string& path, std::string& error);

// Reads the whole file.  False with "Cannot open file ..." and the
// platform's reason.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Replaces the file's contents: written beside it and renamed over it, so
// that a failed write leaves the old file whole.  Written in place instead
// when the folder cannot take a new file, the file has other hard links or
// belongs to someone else.  Keeps the file's permissions; a symbolic link
// stays a link.  False with "Cannot create file ..." and the platform's
// reason.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error);

// The process's working directory ("" when it cannot be read).
std::string WorkingDirectory();
// `path` made absolute against the working directory.
std::string AbsolutePath(const std::string& path);

// The kit's folders: "lib/" (library files and new-file templates) and
// "examples/", each with a trailing "/".  Found beside the installed
// program (<prefix>/share/volmar/), else in the source tree the program was
// built from.  VOLMAR_LIBDIR overrides the library folder.
std::string KitExamplesDir();

// Runs a compile step with the working directory set to `folder` and
// restores it afterwards.  False with a reason when the folder cannot be
// entered (the step then runs in the present directory).
class WorkingDirectoryScope {
 public:
  explicit WorkingDirectoryScope(const std::string& folder);
  ~WorkingDirectoryScope();
  WorkingDirectoryScope(const WorkingDirectoryScope&) = delete;
  WorkingDirectoryScope& operator=(const WorkingDirectoryScope&) = delete;

  bool Entered() const { return entered_; }
  const std::string& Error() const { return error_; }

 private:
  int saved_ = -1;  // descriptor of the directory to return to
  bool entered_ = false;
  std::string error_;
};

}  // namespace volide
