/*
 * Finds the kit's library folder from an environment variable, then from the running program's own
 * location, then from a path fixed at build time.
 */
#include "kit_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#ifndef KIT_SOURCE_LIBDIR
#define KIT_SOURCE_LIBDIR ""
#endif

namespace volmar {

std::string InstalledKitDir() {
  char exe[4096];
  // readlink does not end the text with a NUL, so the length n is used, and one byte of the buffer
  // stays spare.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  std::string dir(exe, static_cast<size_t>(n));
  // <prefix>/bin/program -> <prefix>/share/volmar/
  for (int up = 0; up < 2; ++up) {
    const size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    dir.resize(slash);
  }
  dir += "/share/volmar/";
  struct stat st {};
  // Empty when that folder does not exist, so KitLibraryDir falls back to the build-time path.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

std::string KitLibraryDir() {
  std::string dir;
  // An empty VOLMAR_LIBDIR counts as unset.
  if (const char* env = std::getenv("VOLMAR_LIBDIR"); env && *env)
    dir = env;
  else if (const std::string installed = InstalledKitDir(); !installed.empty())
    dir = installed + "lib/";
  else
    dir = KIT_SOURCE_LIBDIR;
  // An empty result stays empty rather than becoming "/".
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

}  // namespace volmar
