// What a run gathers for its CompileResult as it goes: the place of every
// named definition, the definitions of each procedure's parameters,
// locals and labels (taken when its scope ends, before the slots are used
// again), and the uses of names when they are recorded.
#pragma once

#include <vector>

#include "kestrel/compile_result.h"
#include "symbol_table.h"

namespace kestrel {

struct CompileContext;

struct ResultState {
  // Index in `definitions` of the definition made for each symbol slot,
  // -1 for a name the compiler made itself (a block's labels).
  int SymbolDefinition[kSymbolSlots];
  int ProcedureDefinition[kMaxProcedures];  // the same for each procedure record
  int FieldDefinition[kMaxFields];          // and for each record field
  std::vector<Definition> definitions;      // in order of definition
  std::vector<Reference> references;        // uses of names, when recorded
};

// The place of word `word` of the current statement.
SourcePlace WordPlace(CompileContext& cx, int word);
// The index in WordList of the word at `text` (a pointer into the current
// statement's words), or -1 when it is none of them.
int WordIndexOf(CompileContext& cx, const char* text);

// A new symbol: its definition, placed on its name when the name is a
// word of the current statement (else it is the compiler's own and gets
// none).
void DefineSymbolPlace(CompileContext& cx, int slot, const char* name);
// A new procedure record of symbol `symbol` (of kind Function, Operation
// or AsmFunction): the symbol's definition for its first record, a
// definition of its own at its name's word for an overload.
void DefineProcedurePlace(CompileContext& cx, int record, int symbol, const char* name, DefinitionKind kind);
// A new field of the current record: its definition at its name's word.
void DefineFieldPlace(CompileContext& cx, int field, const char* name);
// A label placed where a use (GOTO, an assembly jump) entered it: its
// definition moves to the word `name` that places it.
void MoveDefinitionPlace(CompileContext& cx, int slot, const char* name);
// Records the use of symbol `slot` by the word at `name`.
void RecordReference(CompileContext& cx, int slot, const char* name);
// Fills in the definitions of the locals in scope (at the scope's end).
void TakeLocalDefinitions(CompileContext& cx);
// Fills in the definitions of the globals, procedures and fields, and
// moves everything gathered into `result`.
void TakeDefinitions(CompileContext& cx, CompileResult& result);

}  // namespace kestrel
