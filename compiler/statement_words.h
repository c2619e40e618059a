// The table behind StatementEntries (kestrel/lexicon.h): every word that
// starts a statement, where the compiler accepts it and what its arguments
// are.  The statement dispatch (statements.cpp) pairs its branches with
// the keywords from kFirstKeyword on, in this order, and checks the pairing
// when it is compiled.
#pragma once

#include "kestrel/lexicon.h"

namespace kestrel {

namespace statement_words {

using A = ArgumentKind;
// Marks the IFDEFINED and IFNOTDEFINED rows, which sit before kFirstKeyword. ConditionalPrefix in
// statements.cpp matches them ahead of the keyword table. When the test holds it skips the prefix
// and its name. When it fails, the rest of the line is dropped without a report.
constexpr StatementClass kCondition = StatementClass::Condition;
// Marks the BREAK and WATCH rows. DebugMarks sets BreakMark or WatchMark and moves StatementStart
// past the word, so the rest of the line is still compiled as a statement.
constexpr StatementClass kMark = StatementClass::Mark;
// KeywordBranches reads only a row's places and its fullOnly flag, not this class. A directive
// such as LIBPATH or SEGMENT with fullOnly set is passed over in Console mode, and the line then
// falls through to the later dispatch steps.
constexpr StatementClass kDirective = StatementClass::Directive;
// Also used by ANOTE, which sits before kFirstKeyword. DebugMarks handles it by echoing the
// remaining words to the report.
constexpr StatementClass kStatement = StatementClass::Statement;
// KeywordBranches skips its place test for rows whose places equal kPlaceAnywhere. Such rows are
// accepted in every block state, including any state that PlaceOf maps to 0.
constexpr std::uint16_t kAnywhere = kPlaceAnywhere;
// PlaceOf maps kOutsideBlocks to this bit, so a row that has only this bit is accepted only
// outside blocks. For example, MEMORY in a FUNCTION header (state 2, kPlaceFunctionHeader) fails
// the AND test, and the row's misplaced message is reported.
constexpr std::uint16_t kOutside = kPlaceOutside;
// PlaceOf gives this bit only for kFunctionBody (-2), the FUNCTION header state negated by BEGIN.
// So RETURN, IF or GOTO in a header or an OPERATION body reports its misplaced message. Rows that
// take several places join the kPlace constants with | in the table itself.
constexpr std::uint16_t kCode = kPlaceFunctionBody;

}  // namespace statement_words

namespace sw = statement_words;  // the table's short names

// ORDER: the prefixes and ANOTE, then kKeywords of statements.cpp.
inline constexpr StatementEntry kStatementWordTable[] = {
    {"IFDEFINED", "IFDEF", sw::kCondition, sw::kAnywhere, false, {sw::A::Name}, sw::A::None},
    {"IFNOTDEFINED", "IFNDEF", sw::kCondition, sw::kAnywhere, false, {sw::A::Name}, sw::A::None},
    {"BREAK", nullptr, sw::kMark, sw::kAnywhere, false, {}, sw::A::None},
    {"WATCH", nullptr, sw::kMark, sw::kAnywhere, false, {}, sw::A::None},
    {"ANOTE", nullptr, sw::kStatement, sw::kAnywhere, false, {}, sw::A::None},
    // The keywords.
    {"SCHEMA", nullptr, sw::kDirective, sw::kAnywhere, false, {}, sw::A::None},
    {"LIBPATH", nullptr, sw::kDirective, sw::kAnywhere, true, {sw::A::File}, sw::A::None},
    {"LIBRARY", "LIB", sw::kDirective, sw::kAnywhere, false, {sw::A::File}, sw::A::None},
    {"INCLUDE", "INC", sw::kDirective, sw::kAnywhere, false, {sw::A::File}, sw::A::None},
    {"MEMORY", "MEM", sw::kDirective, sw::kOutside, false, {}, sw::A::None},
    {"INTERNALS", nullptr, sw::kDirective, sw::kOutside, false, {}, sw::A::None},
    {"KEYWORD", "KEY", sw::kDirective, sw::kOutside, false, {sw::A::NewName}, sw::A::None},
    {"SIZE", nullptr, sw::kDirective, sw::kOutside, false, {sw::A::NewName}, sw::A::None},
    {"TYPE", nullptr, sw::kDirective, sw::kOutside, false, {sw::A::NewName}, sw::A::None},
    {"DEFINE",
     "DEF",
     sw::kDirective,
     kPlaceOutside | kPlaceOperationHeader | kPlaceFunctionHeader,
     false,
     {sw::A::NewName},
     sw::A::None},
    {"REMARK", "REM", sw::kDirective, sw::kAnywhere, false, {}, sw::A::None},
    {"SEGMENT", "SEG", sw::kDirective, sw::kAnywhere, true, {}, sw::A::None},
    {"GLOBAL", nullptr, sw::kStatement, sw::kOutside, false, {sw::A::Type, sw::A::NewName}, sw::A::Expression},
    {"ALLOCATE", "ALLOC", sw::kStatement, sw::kOutside, false, {sw::A::Type, sw::A::NewName}, sw::A::Expression},
    {"INITIAL", "INIT", sw::kStatement, sw::kOutside, false, {sw::A::Name}, sw::A::Expression},
    {"ALIAS", nullptr, sw::kStatement, sw::kOutside, false, {sw::A::Type, sw::A::NewName, sw::A::Name}, sw::A::None},
    {"BEGIN",
     nullptr,
     sw::kStatement,
     kPlaceOperationHeader | kPlaceFunctionHeader | kPlaceAsmFunctionHeader,
     false,
     {},
     sw::A::None},
    {"VECTOR", nullptr, sw::kDirective, sw::kOutside, false, {sw::A::Name}, sw::A::None},
    {"PROTOTYPE", "PROTO", sw::kStatement, kPlaceOperationHeader | kPlaceFunctionHeader, false, {}, sw::A::None},
    {"ASMXCALL", nullptr, sw::kStatement, sw::kOutside, true, {sw::A::NewName}, sw::A::None},
    {"OPERATION", "OPER", sw::kStatement, sw::kOutside, false, {sw::A::Type, sw::A::NewName}, sw::A::None},
    {"ENDOPERATION", "ENDOP", sw::kStatement, kPlaceOperationHeader | kPlaceOperationBody, false, {}, sw::A::None},
    {"ASMHEADER", nullptr, sw::kStatement, sw::kOutside, true, {}, sw::A::None},
    {"ASMFUNCTION", "ASMFUN", sw::kStatement, sw::kOutside, true, {sw::A::Type, sw::A::NewName}, sw::A::None},
    {"ENDASSEMBLE",
     "ENDASM",
     sw::kStatement,
     kPlaceAsmFunctionHeader | kPlaceAsmFunctionBody | kPlaceAsmXcallBody | kPlaceAsmHeaderBody,
     true,
     {},
     sw::A::None},
    {"FUNCTION", "FUNC", sw::kStatement, sw::kOutside, false, {sw::A::Type, sw::A::NewName}, sw::A::None},
    {"EQUIVALENT", "EQUIV", sw::kStatement, kPlaceOperationHeader, false, {}, sw::A::Expression},
    {"SEQUENCE",
     "SEQ",
     sw::kStatement,
     sw::kOutside,
     false,
     {sw::A::Expression, sw::A::Type, sw::A::NewName},
     sw::A::Expression},
    {"RETURN", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"ENDFUNCTION", "ENDFUN", sw::kStatement, kPlaceFunctionHeader | kPlaceFunctionBody, false, {}, sw::A::None},
    {"EXIT", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"EXITADJ", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"PARAMETER",
     "PARAM",
     sw::kStatement,
     kPlaceOperationHeader | kPlaceFunctionHeader | kPlaceAsmFunctionHeader,
     false,
     {sw::A::Type, sw::A::NewName},
     sw::A::None},
    {"LOCAL", nullptr, sw::kStatement, kPlaceFunctionHeader, false, {sw::A::Type, sw::A::NewName}, sw::A::Expression},
    {"IF", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"ELSEIF", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"ELSE", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"ENDIF", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::None},
    {"BRANCHON", nullptr, sw::kStatement, sw::kCode, true, {}, sw::A::Expression},
    {"BRANCH", "BRA", sw::kStatement, sw::kCode, true, {}, sw::A::Expression},
    {"ENDBRANCH", "ENDBR", sw::kStatement, sw::kCode, true, {}, sw::A::None},
    {"WHILE", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"REPEAT", "REP", sw::kStatement, sw::kCode, false, {}, sw::A::None},
    {"STOP", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::None},
    {"SKIP", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::None},
    {"UNTIL", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"LOOP", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::None},
    {"IFFORK", nullptr, sw::kStatement, sw::kCode, true, {}, sw::A::Expression},
    {"GOTO", nullptr, sw::kStatement, sw::kCode, false, {sw::A::Label}, sw::A::None},
    {"GOSUB", nullptr, sw::kStatement, sw::kCode, false, {sw::A::Label}, sw::A::None},
    {"RECORD", "REC", sw::kStatement, sw::kOutside, false, {sw::A::NewName}, sw::A::None},
    {"FIELD", nullptr, sw::kStatement, kPlaceRecord, false, {sw::A::Type, sw::A::NewName}, sw::A::Expression},
    {"ENDRECORD", "ENDREC", sw::kStatement, kPlaceRecord, false, {}, sw::A::None},
    {"CALL", nullptr, sw::kStatement, sw::kCode, false, {}, sw::A::Expression},
    {"FORK", nullptr, sw::kStatement, sw::kCode, true, {}, sw::A::Expression},
};

// The first keyword of the dispatch: the entries before it are the line
// prefixes and ANOTE.
inline constexpr int kFirstKeyword = 5;

}  // namespace kestrel
