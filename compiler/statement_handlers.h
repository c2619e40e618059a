// Statements that the dispatch places and then hands on: procedure
// headers and bodies, parameters and locals, control flow, calls and the
// body lines of operations and ASMXCALLs.  Each is called with the
// statement in WordList and its keyword at StatementStart, after the
// dispatch has checked the block state.
#pragma once

namespace kestrel {

struct CompileContext;

// Procedure headers, bodies and ends.
void CompileFunctionHeader(CompileContext& cx);
void CompileOperationHeader(CompileContext& cx);
void CompileAsmFunctionHeader(CompileContext& cx);
void CompileEquivalent(CompileContext& cx);
void CompileAsmXcall(CompileContext& cx);
void CompileAsmHeader(CompileContext& cx);
void CompileBegin(CompileContext& cx);
void CompilePrototype(CompileContext& cx);
void CompileParameter(CompileContext& cx);
void CompileLocal(CompileContext& cx);
void CompileEndFunction(CompileContext& cx);
void CompileEndOperation(CompileContext& cx);
void CompileEndAssemble(CompileContext& cx);
void CompileReturn(CompileContext& cx);
void CompileExit(CompileContext& cx);
void CompileExitAdj(CompileContext& cx);

// Control flow.
void CompileIf(CompileContext& cx);
void CompileElseIf(CompileContext& cx);  // also "ELSE IF" in the full profile
void CompileElse(CompileContext& cx);
void CompileEndIf(CompileContext& cx);
void CompileBranchOn(CompileContext& cx);
void CompileBranch(CompileContext& cx);
void CompileEndBranch(CompileContext& cx);
void CompileWhile(CompileContext& cx);
void CompileRepeat(CompileContext& cx);
void CompileStop(CompileContext& cx);
void CompileSkip(CompileContext& cx);
void CompileUntil(CompileContext& cx);
void CompileLoop(CompileContext& cx);
void CompileIfFork(CompileContext& cx);
void CompileGoto(CompileContext& cx);
void CompileGosub(CompileContext& cx);
void CompileCall(CompileContext& cx);
void CompileFork(CompileContext& cx);

// A statement in a function body that no keyword took: an expression.
void CompileImplicitCall(CompileContext& cx);
// A line of hexadecimal token bytes in an OPERATION body.
void CompileOperationBodyLine(CompileContext& cx);
// A line of hexadecimal instruction words in an ASMXCALL body.
void CompileXcallBodyLine(CompileContext& cx);

}  // namespace kestrel
