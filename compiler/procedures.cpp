#include <string>

#include "report.h"
#include "source_reader.h"
#include "statement_handlers.h"
#include "statements.h"

namespace kestrel {

namespace {

// Procedures, control flow and expressions are compiled by later work; until
// then each of their statements is refused with an error.
void NotCompiled(const char* keyword) { ReportError(Format("Statement not compiled by this build: %s", keyword)); }

const char* FirstWord() { return StatementStart < WordCount ? Word(StatementStart) : ""; }

}  // namespace

void CompileFunctionHeader() { NotCompiled("FUNCTION"); }
void CompileOperationHeader() { NotCompiled("OPERATION"); }
void CompileAsmFunctionHeader() { NotCompiled("ASMFUNCTION"); }
void CompileEquivalent() { NotCompiled("EQUIVALENT"); }
void CompileAsmXcall() { NotCompiled("ASMXCALL"); }
void CompileAsmHeader() { NotCompiled("ASMHEADER"); }
void CompileBegin() { NotCompiled("BEGIN"); }
void CompilePrototype() { NotCompiled("PROTOTYPE"); }
void CompileParameter() { NotCompiled("PARAMETER"); }
void CompileLocal() { NotCompiled("LOCAL"); }
void CompileEndFunction() { NotCompiled("ENDFUNCTION"); }
void CompileEndOperation() { NotCompiled("ENDOPERATION"); }
void CompileEndAssemble() { NotCompiled("ENDASSEMBLE"); }
void CompileReturn() { NotCompiled("RETURN"); }
void CompileExit() { NotCompiled("EXIT"); }
void CompileExitAdj() { NotCompiled("EXITADJ"); }
void CompileIf() { NotCompiled("IF"); }
void CompileElseIf() { NotCompiled("ELSEIF"); }
void CompileElse() { NotCompiled("ELSE"); }
void CompileEndIf() { NotCompiled("ENDIF"); }
void CompileBranchOn() { NotCompiled("BRANCHON"); }
void CompileBranch() { NotCompiled("BRANCH"); }
void CompileEndBranch() { NotCompiled("ENDBRANCH"); }
void CompileWhile() { NotCompiled("WHILE"); }
void CompileRepeat() { NotCompiled("REPEAT"); }
void CompileStop() { NotCompiled("STOP"); }
void CompileSkip() { NotCompiled("SKIP"); }
void CompileUntil() { NotCompiled("UNTIL"); }
void CompileLoop() { NotCompiled("LOOP"); }
void CompileIfFork() { NotCompiled("IFFORK"); }
void CompileGoto() { NotCompiled("GOTO"); }
void CompileGosub() { NotCompiled("GOSUB"); }
void CompileCall() { NotCompiled("CALL"); }
void CompileFork() { NotCompiled("FORK"); }

void CompileImplicitCall() { NotCompiled(FirstWord()); }
void CompileOperationBodyLine() { NotCompiled(FirstWord()); }
void CompileXcallBodyLine() { NotCompiled(FirstWord()); }

}  // namespace kestrel
