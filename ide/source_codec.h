// Source file bytes to editor text and back, without losing a byte.
//
// A file is split into lines at LF and CR LF.  Within a line, valid UTF-8
// shows as its characters; every byte that the editor could not keep as
// it is (invalid UTF-8, NUL and the other control characters except TAB,
// a CR not followed by LF, and the characters the text document treats as
// structure: U+2028, U+2029, U+FDD0, U+FDD1, U+FFFC) shows as one private
// character U+F700 + byte.  Valid UTF-8 for U+F700..U+F7FF is itself
// shown byte by byte, so the mapping is one to one.
//
// Writing puts a CR LF pair after every line; a last empty line (the file
// ended with a line end) adds nothing.  So every byte of every line reads
// back as it was, and a file with CR LF line ends reads back whole.
#pragma once

#include <QString>
#include <string>

namespace volide {

// The private characters standing for single bytes.
inline constexpr char16_t kByteCharBase = 0xF700;

// The editor text of file bytes: lines separated by "\n".
QString DecodeSourceBytes(const std::string& bytes);

// The file bytes of one line of editor text (no line end).
std::string EncodeSourceLine(const QString& line);

// The bytes of a whole editor text as the compiler reads it: every line
// encoded as above, lines separated by "\n".  `text` separates its lines
// by "\n" or by the document's paragraph separator U+2029 (its raw text).
std::string EncodeSourceText(QStringView text);

// Columns of one line: the byte offset in the file line of the character
// at `index` of the editor line, and back (a byte inside a character's
// sequence gives that character; beyond the end, the line's length).
int SourceByteColumn(QStringView line, int index);
int SourceCharColumn(QStringView line, int byte);

}  // namespace volide
