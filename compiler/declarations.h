// Data declarations: static variables (GLOBAL, ALIAS), named storage in
// the EEPROM data area (ALLOCATE, INITIAL), numbered offsets (SEQUENCE)
// and record types (RECORD, FIELD, ENDRECORD).
#pragma once

namespace kestrel {

inline constexpr int kSequenceCounters = 8;
inline constexpr int kMaxGlobalArray = 128;
// Largest size in bytes of a record, an ALLOCATE area or a SEQUENCE
// counter: the EEPROM data area holds no more.
inline constexpr int kMaxDataBytes = 65536;

extern int SequenceCounters[kSequenceCounters];
extern int CurrentRecord;  // the record that FIELD statements extend, -1 when none

// Empties the per-run state of the declarations.
void ResetDeclarations();

// Bytes of one element: a record's Size for type number -1 (with the
// record index in typeRef), else ((typeNumber - 1) mod 8) + 1.
int ElementSize(int typeNumber, int typeRef);

void CompileGlobal();
void CompileAlias();
void CompileAllocate();
void CompileInitial();
void CompileSequence();
void CompileRecord();
void CompileField();
void CompileEndRecord();

}  // namespace kestrel
