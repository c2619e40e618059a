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
constexpr StatementClass kCondition = StatementClass::Condition;
constexpr StatementClass kMark = StatementClass::Mark;
constexpr StatementClass kDirective = StatementClass::Directive;
constexpr StatementClass kStatement = StatementClass::Statement;
constexpr std::uint16_t kAnywhere = kPlaceAnywhere;
constexpr std::uint16_t kOutside = kPlaceOutside;
constexpr std::uint16_t kCode = kPlaceFunctionBody;

}  // namespace statement_words

// ORDER: the prefixes and ANOTE, then kKeywords of statements.cpp.
inline constexpr StatementEntry kStatementWordTable[] = {
#define SW statement_words
    {"IFDEFINED", "IFDEF", SW::kCondition, SW::kAnywhere, false, {SW::A::Name}, SW::A::None},
    {"IFNOTDEFINED", "IFNDEF", SW::kCondition, SW::kAnywhere, false, {SW::A::Name}, SW::A::None},
    {"BREAK", nullptr, SW::kMark, SW::kAnywhere, false, {}, SW::A::None},
    {"WATCH", nullptr, SW::kMark, SW::kAnywhere, false, {}, SW::A::None},
    {"ANOTE", nullptr, SW::kStatement, SW::kAnywhere, false, {}, SW::A::None},
    // The keywords.
    {"SCHEMA", nullptr, SW::kDirective, SW::kAnywhere, false, {}, SW::A::None},
    {"LIBPATH", nullptr, SW::kDirective, SW::kAnywhere, true, {SW::A::File}, SW::A::None},
    {"LIBRARY", "LIB", SW::kDirective, SW::kAnywhere, false, {SW::A::File}, SW::A::None},
    {"INCLUDE", "INC", SW::kDirective, SW::kAnywhere, false, {SW::A::File}, SW::A::None},
    {"MEMORY", "MEM", SW::kDirective, SW::kOutside, false, {}, SW::A::None},
    {"INTERNALS", nullptr, SW::kDirective, SW::kOutside, false, {}, SW::A::None},
    {"KEYWORD", "KEY", SW::kDirective, SW::kOutside, false, {SW::A::NewName}, SW::A::None},
    {"SIZE", nullptr, SW::kDirective, SW::kOutside, false, {SW::A::NewName}, SW::A::None},
    {"TYPE", nullptr, SW::kDirective, SW::kOutside, false, {SW::A::NewName}, SW::A::None},
    {"DEFINE", "DEF", SW::kDirective, kPlaceOutside | kPlaceOperationHeader | kPlaceFunctionHeader, false,
     {SW::A::NewName}, SW::A::None},
    {"REMARK", "REM", SW::kDirective, SW::kAnywhere, false, {}, SW::A::None},
    {"SEGMENT", "SEG", SW::kDirective, SW::kAnywhere, true, {}, SW::A::None},
    {"GLOBAL", nullptr, SW::kStatement, SW::kOutside, false, {SW::A::Type, SW::A::NewName}, SW::A::Expression},
    {"ALLOCATE", "ALLOC", SW::kStatement, SW::kOutside, false, {SW::A::Type, SW::A::NewName}, SW::A::Expression},
    {"INITIAL", "INIT", SW::kStatement, SW::kOutside, false, {SW::A::Name}, SW::A::Expression},
    {"ALIAS", nullptr, SW::kStatement, SW::kOutside, false, {SW::A::Type, SW::A::NewName, SW::A::Name}, SW::A::None},
    {"BEGIN", nullptr, SW::kStatement, kPlaceOperationHeader | kPlaceFunctionHeader | kPlaceAsmFunctionHeader, false,
     {}, SW::A::None},
    {"VECTOR", nullptr, SW::kDirective, SW::kOutside, false, {SW::A::Name}, SW::A::None},
    {"PROTOTYPE", "PROTO", SW::kStatement, kPlaceOperationHeader | kPlaceFunctionHeader, false, {}, SW::A::None},
    {"ASMXCALL", nullptr, SW::kStatement, SW::kOutside, true, {SW::A::NewName}, SW::A::None},
    {"OPERATION", "OPER", SW::kStatement, SW::kOutside, false, {SW::A::Type, SW::A::NewName}, SW::A::None},
    {"ENDOPERATION", "ENDOP", SW::kStatement, kPlaceOperationHeader | kPlaceOperationBody, false, {}, SW::A::None},
    {"ASMHEADER", nullptr, SW::kStatement, SW::kOutside, true, {}, SW::A::None},
    {"ASMFUNCTION", "ASMFUN", SW::kStatement, SW::kOutside, true, {SW::A::Type, SW::A::NewName}, SW::A::None},
    {"ENDASSEMBLE", "ENDASM", SW::kStatement,
     kPlaceAsmFunctionHeader | kPlaceAsmFunctionBody | kPlaceAsmXcallBody | kPlaceAsmHeaderBody, true, {}, SW::A::None},
    {"FUNCTION", "FUNC", SW::kStatement, SW::kOutside, false, {SW::A::Type, SW::A::NewName}, SW::A::None},
    {"EQUIVALENT", "EQUIV", SW::kStatement, kPlaceOperationHeader, false, {}, SW::A::Expression},
    {"SEQUENCE", "SEQ", SW::kStatement, SW::kOutside, false,
     {SW::A::Expression, SW::A::Type, SW::A::NewName}, SW::A::Expression},
    {"RETURN", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"ENDFUNCTION", "ENDFUN", SW::kStatement, kPlaceFunctionHeader | kPlaceFunctionBody, false, {}, SW::A::None},
    {"EXIT", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"EXITADJ", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"PARAMETER", "PARAM", SW::kStatement, kPlaceOperationHeader | kPlaceFunctionHeader | kPlaceAsmFunctionHeader,
     false, {SW::A::Type, SW::A::NewName}, SW::A::None},
    {"LOCAL", nullptr, SW::kStatement, kPlaceFunctionHeader, false, {SW::A::Type, SW::A::NewName}, SW::A::Expression},
    {"IF", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"ELSEIF", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"ELSE", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::None},
    {"ENDIF", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::None},
    {"BRANCHON", nullptr, SW::kStatement, SW::kCode, true, {}, SW::A::Expression},
    {"BRANCH", "BRA", SW::kStatement, SW::kCode, true, {}, SW::A::Expression},
    {"ENDBRANCH", "ENDBR", SW::kStatement, SW::kCode, true, {}, SW::A::None},
    {"WHILE", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"REPEAT", "REP", SW::kStatement, SW::kCode, false, {}, SW::A::None},
    {"STOP", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::None},
    {"SKIP", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::None},
    {"UNTIL", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"LOOP", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::None},
    {"IFFORK", nullptr, SW::kStatement, SW::kCode, true, {}, SW::A::Expression},
    {"GOTO", nullptr, SW::kStatement, SW::kCode, false, {SW::A::Label}, SW::A::None},
    {"GOSUB", nullptr, SW::kStatement, SW::kCode, false, {SW::A::Label}, SW::A::None},
    {"RECORD", "REC", SW::kStatement, SW::kOutside, false, {SW::A::NewName}, SW::A::None},
    {"FIELD", nullptr, SW::kStatement, kPlaceRecord, false, {SW::A::Type, SW::A::NewName}, SW::A::Expression},
    {"ENDRECORD", "ENDREC", SW::kStatement, kPlaceRecord, false, {}, SW::A::None},
    {"CALL", nullptr, SW::kStatement, SW::kCode, false, {}, SW::A::Expression},
    {"FORK", nullptr, SW::kStatement, SW::kCode, true, {}, SW::A::Expression},
#undef SW
};

// The first keyword of the dispatch: the entries before it are the line
// prefixes and ANOTE.
inline constexpr int kFirstKeyword = 5;

}  // namespace kestrel
