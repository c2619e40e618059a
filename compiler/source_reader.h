// Source reader and line splitter: the stack of open source files, the
// search folders, and the splitting of each statement into words.
#pragma once

#include <cstdio>
#include <string>

#include "profile.h"

namespace kestrel {

inline constexpr int kMaxSourceFiles = 10;
inline constexpr int kMaxRecordedFiles = 100;
inline constexpr int kPhysicalLineSize = 2048;
inline constexpr int kPathMax = 255;

struct SourceFileEntry {
  char Path[kPathMax + 1];
  int LineCount;
  std::FILE* Handle;
};

// Search folders: text prefixes put directly in front of a file name.
extern std::string SourceDir;
extern std::string LibPathDir;          // kept from one run to the next
extern std::string DefaultLibraryDir;   // set before each run

// Statement text and words.  Words of the current statement occupy slots
// 0..WordCount-1; DEFINE replacements occupy slots from DefineWordTop up
// to the top of the list and text from 0 up to TextStart.
extern char LineText[kLineTextSize + 1];
extern int TextStart;
extern int TextPos;
extern int WordList[kMaxWords];
extern int WordCount;
extern int DefineWordTop;  // lowest slot used by DEFINE replacements; kMaxWords when none

inline const char* Word(int i) { return LineText + WordList[i]; }

// Empties the file stack (closing every file), the recorded-file list and
// the statement stores.  Called at the start of every run.
void ResetSourceReader();

int OpenSourceFile(const char* name, bool record);
bool IsRecordedFile(const char* name);
void CloseSourceFile();
int ReadSourceLine();
int ReadStatement();
// Leaves the empty statement in WordList (after the end of the input, so
// that a report there shows no stale words).
void ClearStatement();

bool IsConnectorChar(int ch);
bool IsWordSeparator(int ch);

const char* CurrentSourcePath();
int CurrentSourceLine();
int SourceFileDepth();

// Opens a file for reading; when `path` does not exist as written, each
// component is matched case-insensitively in its folder.  "\" counts as a
// folder separator.  Only regular files are opened.
std::FILE* OpenFileAnyCase(const std::string& path);

}  // namespace kestrel
