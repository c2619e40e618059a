/*
 * Finds the kit's documentation and help files by checking with stat for regular files. A copy in
 * the start or working directory is preferred, and the installed or build-tree kit folders come
 * next.
 */
#include "help_files.h"

#include <sys/stat.h>

#include "kit_paths.h"

#ifndef KIT_BUILD_DOCS_DIR
// Used when the build defines no docs folder: a relative docs/ under the working directory.
#define KIT_BUILD_DOCS_DIR "docs"
#endif

namespace volide {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string InstalledDocsDir(const std::string& installedKitDir) {
  // <prefix>/share/volmar/ -> <prefix>/share/doc/volmar-kit/
  const std::string kitFolder = "volmar/";
  const std::string& dir = installedKitDir;
  // The kit folder must end in "volmar/" with something before it: "/usr/share/volmar/" gives
  // "/usr/share/doc/volmar-kit/", while "volmar/" alone or "" give an empty result.
  if (dir.size() <= kitFolder.size() || dir.compare(dir.size() - kitFolder.size(), kitFolder.size(), kitFolder) != 0)
    return std::string();
  return dir.substr(0, dir.size() - kitFolder.size()) + "doc/volmar-kit/";
}

std::string KitDocsDir() {
  const std::string installed = InstalledDocsDir(volmar::InstalledKitDir());
  // An empty result means no installed kit, so the build tree's docs folder is used.
  return installed.empty() ? std::string(KIT_BUILD_DOCS_DIR) + "/" : installed;
}

std::string ManualPath(const std::string& startDir, const std::string& fileName, const std::string& docsDir) {
  // StartDir holds at most 255 characters, so the path always fits the
  // 300 characters the shell was given.
  const std::string path = startDir + "/" + fileName;
  // A missing file or a directory falls through; when neither candidate exists, the
  // start-directory path is returned anyway.
  if (IsRegularFile(path)) return path;
  const std::string kitCopy = docsDir + fileName;
  return IsRegularFile(kitCopy) ? kitCopy : path;
}

std::string HelpTextPath(const std::string& name) {
  // `name` is tried relative to the working directory first; the library folder is not checked for
  // existence.
  return IsRegularFile(name) ? name : volmar::KitLibraryDir() + name;
}

}  // namespace volide
