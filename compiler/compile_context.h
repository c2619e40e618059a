// The compile context: everything a compile run changes, in one object
// that every compiler function takes as its first argument (`cx`), as a
// one-pass compiler hands its lexer and function states down.  Each part
// of the compiler declares the state it owns as one struct in its own
// header; the context is made of all of them, so that a function reaches
// a table by its own name (cx.SymbolTable, cx.ObjectStream).
//
// The tables are large (some 6 MiB) and are never cleared in full: a run
// resets the counts and marks that say how much of each is in use, and
// code that reads a table reads only what this run wrote (ObjectHigh,
// AsmWordsDefined and ConstantDataDefined keep that true where the
// program may jump over bytes).  So a fresh context costs no more than
// the pages a run touches, and one kept from run to run costs nothing to
// reset beyond what the last run used.
#pragma once

#include "assembler.h"
#include "backend.h"
#include "compile_run.h"
#include "constants.h"
#include "control_flow.h"
#include "declarations.h"
#include "expressions.h"
#include "object_stream.h"
#include "procedures.h"
#include "report.h"
#include "result_builder.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

struct CompileContext : RunState,
                        ReportState,
                        SourceState,
                        SymbolState,
                        ConstantState,
                        ObjectState,
                        StatementState,
                        ExpressionState,
                        ProcedureState,
                        ControlFlowState,
                        DeclarationState,
                        AssemblerState,
                        BackEndState,
                        ResultState {
  // Leaves the tables as they are (not zeroed): nothing reads them before
  // a run writes them.
  CompileContext();
  ~CompileContext();
};

}  // namespace kestrel
