// Data declarations: static variables (GLOBAL, ALIAS), named storage in
// the EEPROM data area (ALLOCATE, INITIAL), numbered offsets (SEQUENCE)
// and record types (RECORD, FIELD, ENDRECORD).
#pragma once

namespace kestrel {

struct CompileContext;

inline constexpr int kSequenceCounters = 8;
inline constexpr int kMaxGlobalArray = 128;
// Largest size in bytes of a record, an ALLOCATE area or a SEQUENCE
// counter: the EEPROM data area holds no more.
inline constexpr int kMaxDataBytes = 65536;

// The data declarations' state.
struct DeclarationState {
  int SequenceCounters[kSequenceCounters];  // next offset of each SEQUENCE number
  int CurrentRecord = -1;                   // the record that FIELD statements extend, -1 when none
};

// Empties the per-run state of the declarations.
void ResetDeclarations(CompileContext& cx);

// Bytes of one element: a record's Size for type number -1 (with the
// record index in typeRef), else ((typeNumber - 1) mod 8) + 1.
int ElementSize(CompileContext& cx, int typeNumber, int typeRef);

void CompileGlobal(CompileContext& cx);
void CompileAlias(CompileContext& cx);
void CompileAllocate(CompileContext& cx);
void CompileInitial(CompileContext& cx);
void CompileSequence(CompileContext& cx);
void CompileRecord(CompileContext& cx);
void CompileField(CompileContext& cx);
void CompileEndRecord(CompileContext& cx);

}  // namespace kestrel
