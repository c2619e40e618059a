// The expression compiler: calls, variables, array elements, EEPROM
// structure items and constants, compiled from the last word of an
// expression towards its first into tokens for the module's stack machine.
#pragma once

namespace kestrel {

struct CompileContext;

enum class ExpressionMode { TopLevel, Fork, Nested };

inline constexpr int kMaxOperandMarks = 100;

// The expression compiler's state.
struct ExpressionState {
  // Frame of the procedure being compiled (kept by the procedure
  // statements; all 0 outside a function).
  int FrameSlots = 0;  // stack slots of parameters and locals declared so far
  int ParamSlots = 0;  // parameters declared
  int LocalBytes = 0;  // bytes of locals created with an explicit size
  // The word the expression compiler looks at; it works from the last
  // word of an expression down to a lower bound.
  int WordCursor = 0;
  int StackDepth = 0;  // slots the expression has pushed so far
  // Per expression:
  int operandMarks[kMaxOperandMarks + 1];  // positions of stack-relative variable bytes; [0] is -1
  int operandMarkCount = 1;
  bool assignCandidate = false;  // the expression may still become an optimised assignment
  int expressionStart = 0;       // object position of its first byte
  int itemDepth = 0;             // 0 for the top-level item of an expression
  bool marksFull = false;        // the marks' capacity was reported
};

// Compiles the expression that ends at WordCursor and begins at
// `lowerBound`.  Returns its type number (-1 when it has none) and
// delivers its type symbol and the number of value bytes it pushed.
int CompileExpression(CompileContext& cx, int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes);

// Compiles the words from `firstWord` to the end of the statement as a
// condition.  Returns -1 when it is not a BYTE (after reporting), 0 when it
// is a variable reference, 1 when it pushed one value byte.
int CompileCondition(CompileContext& cx, int firstWord);

// Before the conditional jump of a condition that pushed one value byte:
// where both conditional jump entries (24 and 33) hold one code, that jump
// takes only the condition's slot, so the byte is discarded first.
void DiscardConditionValue(CompileContext& cx);

// The reference byte of a variable, as the expression compiler emits it
// (recorded as a stack-relative operand when it is one).
void EmitVariableReference(CompileContext& cx, int dataObject, unsigned kind);

// Size in bytes of one element of type number n: ((n - 1) mod 8) + 1.
int TypeSize(int typeNumber);

// Emits the discard of `bytes` argument bytes.
void EmitArgumentDiscard(CompileContext& cx, int bytes);

}  // namespace kestrel
