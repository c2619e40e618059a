// Compiler directives: DEFINE, SCHEMA, MEMORY, INTERNALS, KEYWORD, SIZE,
// TYPE, LIBPATH, LIBRARY, INCLUDE, SEGMENT and VECTOR.  Each works on the
// statement in WordList with its keyword at StatementStart; the dispatch
// has already checked the block state.
#pragma once

namespace kestrel {

struct CompileContext;

void CompileDefine(CompileContext& cx);
void CompileSchema(CompileContext& cx);
void CompileMemory(CompileContext& cx);
void CompileInternals(CompileContext& cx);
void CompileKeyword(CompileContext& cx);
void CompileSize(CompileContext& cx);
void CompileType(CompileContext& cx);
void CompileLibPath(CompileContext& cx);
void CompileLibrary(CompileContext& cx);
void CompileInclude(CompileContext& cx);
void CompileSegment(CompileContext& cx);
void CompileVector(CompileContext& cx);

}  // namespace kestrel
