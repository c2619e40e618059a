// Source reader and line splitter: the stack of open source files, the
// search folders, and the splitting of each statement into words.
#pragma once

#include <cassert>
#include <cstdio>
#include <string>

#include "kestrel/compiler.h"
#include "kestrel/lexicon.h"
#include "profile.h"

namespace kestrel {

inline constexpr int kMaxSourceFiles = 10;
inline constexpr int kMaxRecordedFiles = 100;
inline constexpr int kPhysicalLineSize = 2048;
inline constexpr int kPathMax = 255;

// One open source file: its whole text, read through the run's
// SourceProvider, and how far the reader has come.
struct SourceFileEntry {
  char Path[kPathMax + 1];  // the path it was opened under (search folder and name)
  int LineCount;            // physical lines read so far
  std::string Text;         // the file's bytes (the buffer is kept for the next file)
  size_t Pos;               // next byte of Text to read
  bool IsLibrary;           // opened by LIBRARY, or from such a file: the processor's vocabulary
};

// The source reader's state.  Words of the current statement occupy
// slots 0..WordCount-1 of WordList; DEFINE replacements occupy slots from
// DefineWordTop up to the top of the list and text from 0 up to
// TextStart.
struct SourceState {
  // Search folders: text prefixes put directly in front of a file name.
  std::string SourceDir;
  std::string LibPathDir;                   // kept from one run to the next
  std::string DefaultLibraryDir;            // set before each run
  const SourceProvider* sources = nullptr;  // where files are read from during a run

  char LineText[kLineTextCapacity + 1];  // statement text store: the words, each ended by a zero byte
  int TextStart = 0;                 // first byte of the current statement's text
  int TextPos = 0;                   // next free byte
  int WordList[kWordCapacity];       // offset in LineText of each word
  int WordCount = 0;
  int DefineWordTop = kWordCapacity;  // lowest slot used by DEFINE replacements; MaxWords when none
  // Where each word of the current statement stands in its file: physical
  // line (from 1) and byte columns [WordColumn, WordEnd) of that line.
  int WordLine[kWordCapacity];
  int WordColumn[kWordCapacity];
  int WordEnd[kWordCapacity];

  SourceFileEntry fileStack[kMaxSourceFiles];                   // open source files, the innermost on top
  int fileTop = -1;                                             // index of the innermost, -1 when none
  char recordedFiles[kMaxRecordedFiles][kRecordedPathMax + 1];  // library and include files opened
  int recordedCount = 0;
  char physicalLine[kPhysicalLineSize];  // the physical line being split
  int lineLength = 0;                    // its length
  int linePos = 0;                       // next character of it
};

inline const char* Word(const SourceState& cx, int i) {
  assert(i >= 0 && i < kWordCapacity);  // a word of the statement or a DEFINE's stored one
  return cx.LineText + cx.WordList[i];
}

// Empties the file stack (closing every file), the recorded-file list and
// the statement stores.  Called at the start of every run.
void ResetSourceReader(CompileContext& cx);

int OpenSourceFile(CompileContext& cx, const char* name, bool record);
bool IsRecordedFile(CompileContext& cx, const char* name);
void CloseSourceFile(CompileContext& cx);
// Frees the texts the file stack keeps for its next files (a run that
// reads no more sources).
void ReleaseSourceTexts(CompileContext& cx);
int ReadSourceLine(CompileContext& cx);
int ReadStatement(CompileContext& cx);
// Leaves the empty statement in WordList (after the end of the input, so
// that a report there shows no stale words).
void ClearStatement(CompileContext& cx);

const char* CurrentSourcePath(CompileContext& cx);
int CurrentSourceLine(CompileContext& cx);
int SourceFileDepth(CompileContext& cx);

}  // namespace kestrel
