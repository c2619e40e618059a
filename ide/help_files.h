// Where the Help menu finds its documents: the three PDF manuals, opened
// from the folder the IDE was started in and, when not there, from the
// kit's documentation folder; and the help text of "Using This Program".
#pragma once

#include <string>

namespace volide {

// The manuals of the Help menu.
inline constexpr const char* kVolmarManual = "voldevw.pdf";  // "Volmar Manual" (F1)
inline constexpr const char* kToolsManual = "voldevd.pdf";   // "DOS Tools Manual"
inline constexpr const char* kReleaseNotes = "readme.pdf";   // "Release Notes"

// The text shown by "Using This Program" (Markdown).
inline constexpr const char* kUsingHelpText = "helpabout.md";

// The kit's documentation folder with a trailing "/": <prefix>/share/doc/
// volmar-kit/ beside an installed program, else the docs/ folder of the
// build tree the program was built in (where the manuals are generated).
std::string KitDocsDir();

// The documentation folder of the installation whose kit folder is
// `installedKitDir` (<prefix>/share/volmar/ -> <prefix>/share/doc/volmar-kit/,
// the package's name); empty when `installedKitDir` is no kit folder.
std::string InstalledDocsDir(const std::string& installedKitDir);

// The path a manual is opened from: `startDir` + "/" + `fileName` when
// that file exists, else the copy in `docsDir` when that exists, else the
// first path anyway (the desktop then says what is missing).
std::string ManualPath(const std::string& startDir, const std::string& fileName, const std::string& docsDir);

// The help text `name`: from the working directory when it is there, else
// from the kit's library folder.
std::string HelpTextPath(const std::string& name);

}  // namespace volide
