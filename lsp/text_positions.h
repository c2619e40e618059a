// Positions as the protocol counts them (a line from 0, a character in
// UTF-16 code units, or in bytes when the client agreed to UTF-8) and as
// the language service counts them (a line from 1, a byte offset), and
// the file URIs of paths.  Lines end at "\n" (a "\r" before it is not part
// of the line), as the compiler reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::lsp {

enum class Encoding { Utf16, Utf8 };

// The byte offset in `line` of protocol character `character`: a
// character inside a UTF-16 pair counts as the one after it; past the end
// of the line, its end.  A byte that is not UTF-8 counts as one character.
int ByteColumn(std::string_view line, int64_t character, Encoding encoding);
// The protocol character of byte offset `column` of `line`.
int64_t Character(std::string_view line, int column, Encoding encoding);

// Line `line` (from 0) of `text`, without its line end ("" past the end).
std::string_view LineOf(std::string_view text, int64_t line);
// The byte offset in `text` of a protocol position, clamped to the text.
size_t OffsetOf(std::string_view text, int64_t line, int64_t character, Encoding encoding);

// A file URI's path ("file:///a%20b" -> "/a b"); another scheme's URI
// becomes a path of its own under "/<scheme>:/" that no file has.
std::string UriToPath(const std::string& uri);
std::string PathToUri(const std::string& path);

}  // namespace kestrel::lsp
