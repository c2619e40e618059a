#include "help_files.h"

#include <sys/stat.h>

#include "kit_paths.h"

#ifndef KIT_BUILD_DOCS_DIR
#define KIT_BUILD_DOCS_DIR "docs"
#endif

namespace volide {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string KitDocsDir() {
  // <prefix>/share/volmar/ -> <prefix>/share/doc/volmar/
  std::string installed = volmar::InstalledKitDir();
  const std::string kitFolder = "volmar/";
  if (installed.size() > kitFolder.size() &&
      installed.compare(installed.size() - kitFolder.size(), kitFolder.size(), kitFolder) == 0) {
    installed.resize(installed.size() - kitFolder.size());
    return installed + "doc/volmar/";
  }
  return std::string(KIT_BUILD_DOCS_DIR) + "/";
}

std::string ManualPath(const std::string& startDir, const std::string& fileName, const std::string& docsDir) {
  // StartDir holds at most 255 characters, so the path always fits the
  // 300 characters the shell was given.
  const std::string path = startDir + "/" + fileName;
  if (IsRegularFile(path)) return path;
  const std::string kitCopy = docsDir + fileName;
  return IsRegularFile(kitCopy) ? kitCopy : path;
}

std::string HelpTextPath(const std::string& name) {
  return IsRegularFile(name) ? name : volmar::KitLibraryDir() + name;
}

}  // namespace volide
