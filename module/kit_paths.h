// Where the kit's own files are: the library folder (library files,
// new-file templates, help texts) and the installed data folder.  Every
// part of the kit finds them the same way.
#pragma once

#include <string>

namespace volmar {

// The kit's library folder: VOLMAR_LIBDIR when set, else the installed one
// (<prefix>/share/volmar/lib/ beside <prefix>/bin/ of the running program),
// else the source tree's lib/ folder; always with a trailing "/".
std::string KitLibraryDir();

// The installed kit's data folder "<prefix>/share/volmar/" when the running
// program sits in <prefix>/bin/ of an installation; empty when it runs from
// a build tree.
std::string InstalledKitDir();

}  // namespace volmar
