/*
 * Reads and writes whole files with POSIX calls, turning the errno of each failure into message
 * text through strerror, and works out the working directory, absolute paths and the kit's
 * examples folder. WriteWholeFile chooses between rewriting the file where it is (WriteInPlace)
 * and writing a temporary sibling that is renamed over it. The choice depends on whether the file
 * exists, has more than one link or belongs to another user. WorkingDirectoryScope holds a
 * descriptor of the current directory so that its destructor can return there after a chdir.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit_paths.h"
#include "write_all.h"

#ifndef KIT_SOURCE_DIR
// Used when the build defines no source directory; the examples folder then falls back to
// "./examples/".
#define KIT_SOURCE_DIR "."
#endif

namespace volide {

namespace {

std::string Reason(int err) { return std::strerror(err); }

// Truncates and writes the file where it is.
bool WriteInPlace(const std::string& path, const std::string& bytes, int& err) {
  // For a new file, mode 0666 is reduced by the umask; O_TRUNC empties an existing file before any
  // byte is written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno;
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  // errno is taken right after WriteAll so that close cannot overwrite the write's reason; a close
  // failure replaces it only when the write itself succeeded.
  err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  return ok;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "aé", stored as 61 C3 A9,
// counts 2.
int PathCharacterCount(const std::string& path) {
  int count = 0;
  for (unsigned char c : path)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

bool CheckAreaPath(const std::string& path, std::string& error) {
  // Characters are compared with kAreaFileNameMax, not bytes, so 150 two-byte characters still
  // pass.
  if (PathCharacterCount(path) <= kAreaFileNameMax) return true;
  error = "The path is longer than " + std::to_string(kAreaFileNameMax) +
          " characters, more than a source area keeps as its file name:\n" + path +
          "\nMove the file to a shorter path or give it a shorter name.";
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int err = 0;
  if (fd < 0) {
    err = errno;
  } else {
    struct stat st {};
    // A directory opens read-only but cannot be read as a file, so it is reported as EISDIR before
    // any read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    std::string data;
    char buffer[65536];
    while (err == 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal is retried; n == 0 is end of file and ends the loop with
      // err still 0.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (err == 0) {
      // `bytes` is set only on success, so on failure the caller's buffer keeps what it held.
      bytes = std::move(data);
      return true;
    }
  }
  error = "Cannot open file \"" + path + "\". " + Reason(err) + ".";
  return false;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::string target = path;
  // Symbolic links are resolved first, so the rename replaces the link's target and the link stays
  // a link. When realpath fails (for instance, the file does not exist yet), the path is used as
  // given.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  int err = 0;
  if (exists && S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (exists && ::access(target.c_str(), W_OK) != 0) {
    err = errno;  // a file the user may not write stays as it is
  } else if (!exists || st.st_nlink > 1 || st.st_uid != ::geteuid()) {
    // A new file has nothing to lose (the umask applies); a file with
    // other names, or someone else's, keeps its identity only when written
    // where it is.
    if (WriteInPlace(target, bytes, err)) return true;
  } else {
    // mkstemp puts a unique suffix in place of the six X's in the target's own folder, which keeps
    // the later rename within one filesystem.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      // A folder that takes no new file may still let the file be rewritten.
      if (WriteInPlace(target, bytes, err)) return true;
    } else {
      bool ok = WriteAll(fd, bytes);
      err = errno;
      // The original's permission bits are copied onto the temporary file, and fsync puts the
      // bytes on disk before the new name points at them.
      if (ok && ::fchmod(fd, st.st_mode & 07777) != 0) ok = false, err = errno;
      if (ok && ::fsync(fd) != 0) ok = false, err = errno;
      if (::close(fd) != 0 && ok) ok = false, err = errno;
      // rename replaces the target in one step; after any failure the temporary file is unlinked
      // and the target is left as it was.
      if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno;
      if (ok) return true;
      ::unlink(temp.c_str());
    }
  }
  // The message names the path the caller gave, not the resolved target.
  error = "Cannot create file \"" + path + "\". " + Reason(err) + ".";
  return false;
}

std::string WorkingDirectory() {
  // getcwd returns null when the name needs more than 4096 bytes; otherwise the string is cut at
  // the terminating zero.
  std::string buffer(4096, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return std::string();
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string AbsolutePath(const std::string& path) {
  // Empty and absolute paths come back unchanged, and so does any path when the working directory
  // cannot be read.
  if (path.empty() || path[0] == '/') return path;
  std::string cwd = WorkingDirectory();
  if (cwd.empty()) return path;
  if (cwd.back() != '/') cwd += '/';
  // Leading "./" pieces are stripped: "././a.bas" under /home/u becomes /home/u/a.bas. A "../" is
  // kept as it is.
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return cwd + rest;
}

std::string KitExamplesDir() {
  const std::string installed = volmar::InstalledKitDir();
  // The installed kit folder is used only when it holds an examples directory; otherwise the
  // examples come from the source tree.
  if (!installed.empty() && IsFolder(installed + "examples")) return installed + "examples/";
  return std::string(KIT_SOURCE_DIR) + "/examples/";
}

WorkingDirectoryScope::WorkingDirectoryScope(const std::string& folder) {
  // An empty folder leaves the directory unchanged, with no error and Entered false.
  if (folder.empty()) return;
  // The current directory is kept open as a descriptor rather than as a name, so fchdir can return
  // to it even after it is renamed.
  saved_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (saved_ < 0) {
    error_ = "Cannot keep the working directory: " + Reason(errno);
    return;
  }
  // When chdir fails, the saved descriptor is closed and reset to -1, so the destructor does
  // nothing and Entered stays false.
  if (::chdir(folder.c_str()) != 0) {
    error_ = "Cannot change to the folder \"" + folder + "\": " + Reason(errno);
    ::close(saved_);
    saved_ = -1;
    return;
  }
  entered_ = true;
}

// saved_ stays open only in a scope that entered its folder, so only such a scope changes back.
WorkingDirectoryScope::~WorkingDirectoryScope() {
  if (saved_ < 0) return;
  // The directory we came from was open all along; returning to it can
  // only fail if it was removed meanwhile, and then there is nowhere
  // better to go.
  if (::fchdir(saved_) != 0) std::perror("volide: cannot return to the working directory");
  ::close(saved_);
}

}  // namespace volide
