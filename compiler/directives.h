// Compiler directives: DEFINE, SCHEMA, MEMORY, INTERNALS, KEYWORD, SIZE,
// TYPE, LIBPATH, LIBRARY, INCLUDE, SEGMENT and VECTOR.  Each works on the
// statement in WordList with its keyword at StatementStart; the dispatch
// has already checked the block state.
#pragma once

namespace kestrel {

void CompileDefine();
void CompileSchema();
void CompileMemory();
void CompileInternals();
void CompileKeyword();
void CompileSize();
void CompileType();
void CompileLibPath();
void CompileLibrary();
void CompileInclude();
void CompileSegment();
void CompileVector();

}  // namespace kestrel
