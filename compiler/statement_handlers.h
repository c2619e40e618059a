// Statements that the dispatch places and then hands on: procedure
// headers and bodies, parameters and locals, control flow, calls and the
// body lines of operations and ASMXCALLs.  Each is called with the
// statement in WordList and its keyword at StatementStart, after the
// dispatch has checked the block state.
#pragma once

namespace kestrel {

// Procedure headers, bodies and ends.
void CompileFunctionHeader();
void CompileOperationHeader();
void CompileAsmFunctionHeader();
void CompileEquivalent();
void CompileAsmXcall();
void CompileAsmHeader();
void CompileBegin();
void CompilePrototype();
void CompileParameter();
void CompileLocal();
void CompileEndFunction();
void CompileEndOperation();
void CompileEndAssemble();
void CompileReturn();
void CompileExit();
void CompileExitAdj();

// Control flow.
void CompileIf();
void CompileElseIf();  // also "ELSE IF" in the full profile
void CompileElse();
void CompileEndIf();
void CompileBranchOn();
void CompileBranch();
void CompileEndBranch();
void CompileWhile();
void CompileRepeat();
void CompileStop();
void CompileSkip();
void CompileUntil();
void CompileLoop();
void CompileIfFork();
void CompileGoto();
void CompileGosub();
void CompileCall();
void CompileFork();

// A statement in a function body that no keyword took: an expression.
void CompileImplicitCall();
// A line of hexadecimal token bytes in an OPERATION body.
void CompileOperationBodyLine();
// A line of hexadecimal instruction words in an ASMXCALL body.
void CompileXcallBodyLine();

}  // namespace kestrel
