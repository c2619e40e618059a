// The language server in one process: a scripted session from initialize
// to exit, and bad input of every kind, each answered and survived.
#include "lsp_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "lsp_session.h"
#include "scratch_folder.h"
#include "text_positions.h"

namespace kestrel::lsp::test {
namespace {

const char kProgram[] =
    "LIBRARY VOLMAR.LIB\n"                                // 0
    "INCLUDE MATH.INC\n"                                  // 1
    "GLOBAL WORD TOTAL\n"                                 // 2
    "FUNCTION NONE MAIN\n"                                // 3
    "LOCAL WORD COUNT\n"                                  // 4
    "BEGIN\n"                                             // 5
    "  LET ( COUNT SQUARE ( 3 ) )\n"                      // 6
    "  PRINTS ( \"\xC3\xBC\xF0\x9F\x98\x80\" ) NOSUCH\n"  // 7: "ü😀": 3 UTF-16 units, 6 bytes
    "  LET ( TOTAL COUNT )\n"                             // 8
    "ENDFUNCTION\n";                                      // 9

const char kMath[] =
    "; Squares a number.\n"
    "FUNCTION WORD SQUARE\n"
    "PARAMETER WORD N\n"
    "BEGIN\n"
    "  LET ( EXIT_VALUE * ( N N ) )\n"
    "ENDFUNCTION\n";

// Builds a range that lies within a single line.
json Range(int line, int from, int to) { return {{"start", Position(line, from)}, {"end", Position(line, to)}}; }

// Both files are also written to disk, so INCLUDE MATH.INC resolves to math.inc even when only
// prog.bas is open.
class LspSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prog_ = PathToUri(folder_.Write("prog.bas", kProgram));
    math_ = PathToUri(folder_.Write("math.inc", kMath));
  }
  void Open(const std::string& uri, const std::string& text, int version = 1) {
    session_.Notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "kestrel"}, {"version", version}, {"text", text}}}});
  }
  // Sends exactly one incremental change that replaces the given range with text.
  void Change(const std::string& uri, int version, const json& range, const std::string& text) {
    session_.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                               {"contentChanges", {{{"range", range}, {"text", text}}}}});
  }

  kit::test::ScratchFolder folder_;
  std::string prog_, math_;
  Session session_;
};

// The first request after didOpen, before the server has had its turn to
// check: the answer already holds the vocabulary and the include's SQUARE.
TEST_F(LspSessionTest, CompletionRightAfterOpenAnswersInFull) {
  session_.Initialize();
  Open(prog_, kProgram);
  const json completion = session_.Request("textDocument/completion", At(prog_, 6, 2));
  std::set<std::string> labels;
  for (const json& item : completion["result"]["items"]) labels.insert(item["label"].get<std::string>());
  for (const char* wanted : {"PRINT", "SQUARE", "WHILE"}) EXPECT_TRUE(labels.count(wanted)) << wanted;
  EXPECT_FALSE(labels.count("GLOBAL"));
}

TEST_F(LspSessionTest, AScriptedSessionFromInitializeToExit) {
  const json init = session_.Initialize();
  ASSERT_TRUE(init.contains("result")) << init;
  // Change kind 2 is incremental sync, which the Change helper relies on.
  EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["change"], 2);
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-16");

  // Opened: checked at once; the error lies on its word, in UTF-16 units.
  Open(prog_, kProgram);
  session_.Wait(0ms);
  std::vector<json> published = session_.Diagnostics();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["params"]["uri"], prog_);
  EXPECT_EQ(published[0]["params"]["version"], 1);
  const json& list = published[0]["params"]["diagnostics"];
  ASSERT_EQ(list.size(), 1u) << list;
  EXPECT_EQ(list[0]["range"], Range(7, 19, 25));
  EXPECT_EQ(list[0]["severity"], 1);

  // Fixed by an incremental change after the two-unit character: checked
  // once the text has rested, and the diagnostic is cleared.
  Change(prog_, 2, Range(7, 18, 25), "");
  // Nothing is published within 100 ms of the change, yet a check has run by 300 ms in all.
  session_.Wait(100ms);
  EXPECT_TRUE(session_.Diagnostics().empty());
  session_.Wait(200ms);
  published = session_.Diagnostics();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["params"]["version"], 2);
  EXPECT_TRUE(published[0]["params"]["diagnostics"].empty()) << published[0];

  // Two changes in quick succession: one check, of the later text.
  Change(prog_, 3, Range(8, 0, 0), "  bogus\n");
  // The second change comes within the resting time, so only one check runs, for version 4.
  session_.Wait(100ms);
  Change(prog_, 4, {{"start", Position(8, 0)}, {"end", Position(9, 0)}}, "");
  session_.Wait(300ms);
  published = session_.Diagnostics();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["params"]["version"], 4);
  EXPECT_TRUE(published[0]["params"]["diagnostics"].empty());

  // Definition, hover, completion and outline across the include.
  const json definition = session_.Request("textDocument/definition", At(prog_, 6, 16));
  ASSERT_EQ(definition["result"].size(), 1u) << definition;
  EXPECT_EQ(definition["result"][0]["uri"], math_);
  EXPECT_EQ(definition["result"][0]["range"], Range(1, 14, 20));
  const json hover = session_.Request("textDocument/hover", At(prog_, 6, 16));
  const std::string markdown = hover["result"]["contents"]["value"];
  // The signature gathers the PARAMETER line into its parameter list.
  EXPECT_NE(markdown.find("FUNCTION WORD SQUARE ( WORD N )"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("Squares a number."), std::string::npos) << markdown;
  EXPECT_EQ(hover["result"]["range"], Range(6, 14, 20));
  // The cursor is after "TO" of TOTAL, at columns 8–10. Kind 6 is the protocol's Variable, and the
  // textEdit replaces the typed prefix.
  const json completion = session_.Request("textDocument/completion", At(prog_, 8, 10));  // "  LET ( TO|TAL"
  bool total = false;
  for (const json& item : completion["result"]["items"])
    if (item["label"] == "TOTAL") {
      total = true;
      EXPECT_EQ(item["kind"], 6);
      EXPECT_EQ(item["textEdit"]["range"], Range(8, 8, 10));
    } else {
      // rfind with a start of 0 is a starts-with test: every other offer begins with the prefix
      // "TO".
      EXPECT_EQ(item["label"].get<std::string>().rfind("TO", 0), 0u) << item;
    }
  EXPECT_TRUE(total) << completion;
  const json references = session_.Request(
      "textDocument/references",
      {{"textDocument", {{"uri", prog_}}}, {"position", Position(6, 9)}, {"context", {{"includeDeclaration", true}}}});
  ASSERT_EQ(references["result"].size(), 3u) << references;
  EXPECT_EQ(references["result"][0]["range"], Range(4, 11, 16));
  EXPECT_EQ(references["result"][2]["range"], Range(8, 14, 19));
  const json symbols = session_.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", prog_}}}});
  // Globals are listed before functions. MAIN spans to its ENDFUNCTION line and holds its local as
  // a child.
  ASSERT_EQ(symbols["result"].size(), 2u) << symbols;
  EXPECT_EQ(symbols["result"][0]["name"], "TOTAL");
  EXPECT_EQ(symbols["result"][1]["name"], "MAIN");
  EXPECT_EQ(symbols["result"][1]["range"]["end"]["line"], 9);
  EXPECT_EQ(symbols["result"][1]["children"][0]["name"], "COUNT");
  const json folds = session_.Request("textDocument/foldingRange", {{"textDocument", {{"uri", prog_}}}});
  // The fold runs from the FUNCTION line to the line before ENDFUNCTION.
  EXPECT_EQ(folds["result"], json::parse(R"([{"startLine": 3, "endLine": 8}])"));

  // The include opened with an error: the program's check covers it.
  std::string broken = kMath;
  // Puts an unknown statement into the body of SQUARE.
  broken.insert(broken.find("ENDFUNCTION"), "  bogus\n");
  Open(math_, broken);
  session_.Wait(0ms);
  published = session_.Diagnostics();
  // One publish per file: the error goes to math.inc's uri, and prog.bas gets an empty list.
  ASSERT_EQ(published.size(), 2u);
  for (const json& p : published) {
    SCOPED_TRACE(p.dump());
    EXPECT_EQ(p["params"]["diagnostics"].size(), p["params"]["uri"] == math_ ? 1u : 0u);
  }

  EXPECT_EQ(session_.Request("shutdown", nullptr)["result"], nullptr);
  // After shutdown, requests are refused with InvalidRequest, but the server keeps running until
  // exit.
  EXPECT_EQ(session_.Request("textDocument/hover", At(prog_, 6, 16))["error"]["code"], kInvalidRequest);
  EXPECT_FALSE(session_.server().Finished());
  session_.Notify("exit", nullptr);
  EXPECT_TRUE(session_.server().Finished());
  EXPECT_EQ(session_.server().ExitStatus(), 0);
}

// Both exit without shutdown and end of input without shutdown give status 1.
TEST_F(LspSessionTest, ExitWithoutShutdownOrTheEndOfInputIsStatusOne) {
  session_.Initialize();
  session_.Notify("exit", nullptr);
  EXPECT_TRUE(session_.server().Finished());
  EXPECT_EQ(session_.server().ExitStatus(), 1);
  Session ended;
  ended.Initialize();
  ended.server().EndOfInput();
  EXPECT_TRUE(ended.server().Finished());
  EXPECT_EQ(ended.server().ExitStatus(), 1);
}

// An include that vanishes from the disk, and an open file that never was
// on it: errors in the diagnostics, answers to the requests.
TEST_F(LspSessionTest, FilesThatVanishFromTheDisk) {
  session_.Initialize();
  std::string clean = kProgram;
  // Removes " NOSUCH", seven characters, so the missing include is the only error left to report.
  clean.erase(clean.find(" NOSUCH"), 7);
  Open(prog_, clean);
  session_.Wait(0ms);
  // Discards the publish from the open.
  session_.Diagnostics();
  std::filesystem::remove(folder_.Path("math.inc"));
  // Inserting a space forces a recheck after math.inc is gone.
  Change(prog_, 2, Range(0, 0, 0), " ");
  session_.Wait(300ms);
  const std::vector<json> published = session_.Diagnostics();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_NE(published[0]["params"]["diagnostics"].dump().find("Could not locate file: MATH.INC"), std::string::npos)
      << published[0];
  // With the include gone, SQUARE has no definition, and the reply is a null result rather than an
  // error.
  EXPECT_EQ(session_.Request("textDocument/definition", At(prog_, 6, 16))["result"], nullptr);
  // math.inc is neither open nor on disk, yet the hover still gets a result member.
  EXPECT_TRUE(session_.Request("textDocument/hover", At(math_, 1, 16)).contains("result"));
  // The folder does not exist, and its name has a space that PathToUri must encode.
  const std::string unsaved = PathToUri(folder_.Path("new folder/unsaved.bas"));
  Open(unsaved, "FUNCTION NONE MAIN\nBEGIN\nENDFUNCTION\n");
  session_.Wait(0ms);
  ASSERT_EQ(session_.Diagnostics().size(), 1u);
  EXPECT_TRUE(
      session_.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", unsaved}}}})["result"].is_array());
}

std::string Frame(const std::string& body) { return MessageReader::Framed(body); }

// Each case gets a fresh session and one write holding the bad bytes followed by a valid hover
// with id 7. The first reply must be the error; the last must answer the hover.
TEST(LspBadInput, EveryKindIsAnsweredAndTheServerGoesOn) {
  const std::string hover =
      R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///nowhere/x.bas"},"position":{"line":0,"character":0}}})";
  struct Case {
    const char* what;
    std::string bytes;
    int code;  // of the error answered; 0: no answer
    // The id the error must carry: null when the id could not be read or is not valid.
    json id;
  };
  // Nested 100000 levels, far past kMaxJsonDepth.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Case cases[] = {
      {"not JSON", Frame("{not json"), kParseError, nullptr},
      {"not UTF-8", Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xFF\"}"), kParseError, nullptr},
      {"not an object", Frame("[1,2]"), kInvalidRequest, nullptr},
      {"nested deep", Frame(deep), kInvalidRequest, nullptr},
      {"an id that is an object", Frame(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"), kInvalidRequest, nullptr},
      {"no method", Frame(R"({"jsonrpc":"2.0","id":3})"), kInvalidRequest, 3},
      {"an unknown method", Frame(R"({"jsonrpc":"2.0","id":5,"method":"no/such"})"), kMethodNotFound, 5},
      {"an unknown notification", Frame(R"({"jsonrpc":"2.0","method":"no/such"})"), 0, nullptr},
      {"params of the wrong type", Frame(R"({"jsonrpc":"2.0","id":"a","method":"textDocument/hover","params":5})"),
       kInvalidParams, "a"},
      {"no document", Frame(R"({"jsonrpc":"2.0","id":6,"method":"textDocument/definition","params":{}})"),
       kInvalidParams, 6},
      {"a negative line",
       Frame(
           R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///x"},"position":{"line":-1,"character":0}}})"),
       kInvalidParams, 8},
      {"a fractional line",
       Frame(
           R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///x"},"position":{"line":1e300,"character":0}}})"),
       kInvalidParams, 9},
      {"a change to a file not open",
       Frame(
           R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///x"},"contentChanges":[]}})"),
       0, nullptr},
      {"no Content-Length", "Content-Type: application/json\r\n\r\n{}", kParseError, nullptr},
      {"a Content-Length that is not a number", "Content-Length: ten\r\n\r\n{}", kParseError, nullptr},
      {"a Content-Length too large", "Content-Length: 99999999999\r\n\r\n{}", kParseError, nullptr},
      {"a Content-Length too short", "Content-Length: 10\r\n\r\n" + std::string(R"({"jsonrpc":"2.0","method":"x"})"),
       kParseError, nullptr},
      {"a Content-Length too long", "Content-Length: 500\r\n\r\n" + std::string(R"({"jsonrpc":"2.0","method":"x"})"),
       kParseError, nullptr},
      {"a garbled header", "\x01\x02 nonsense \r\n\r\n", kParseError, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.Initialize();
    // Bad bytes and the good request arrive in one write, so the reader must recover in the middle
    // of its input.
    session.SendRaw(c.bytes + Frame(hover));
    const std::vector<json> replies = session.Take();
    ASSERT_FALSE(replies.empty());
    if (c.code != 0) {
      ASSERT_TRUE(replies.front().contains("error")) << replies.front();
      EXPECT_EQ(replies.front()["error"]["code"], c.code) << replies.front();
      EXPECT_EQ(replies.front()["id"], c.id);
    }
    // Whatever came before, the request after it is answered.
    EXPECT_EQ(replies.back()["id"], 7) << replies.back();
    EXPECT_TRUE(replies.back().contains("result")) << replies.back();
    // None of the bad inputs may end the server.
    EXPECT_FALSE(session.server().Finished());
  }
}

// Arrays nested tens of thousands deep in params once ran the server out
// of stack (a copy of the value recursed once per level), before and
// after initialize, for requests and notifications alike.  Past the
// limit a message is refused unparsed, with its id; up to it, it is
// handled as any other.
TEST(LspBadInput, DeepNestingIsRefusedAndTheServerGoesOn) {
  auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  auto hover = [&](int id, size_t levels) {
    return Frame(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"textDocument/hover","params":)" +
                 nested(levels) + "}");
  };
  // Depth alone causes refusal, so the notification's contents never matter.
  const std::string deepNotification =
      Frame(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"contentChanges":)" + nested(57500) + "}}");
  Session session;
  // This comes before initialize, yet the reply is InvalidRequest with id 77, not
  // ServerNotInitialized. The depth check runs first.
  session.SendRaw(hover(77, 57500));
  std::vector<json> replies = session.Take();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["id"], 77);
  EXPECT_EQ(replies[0]["error"]["code"], kInvalidRequest) << replies[0];
  // The refusal message names the limit of 256.
  EXPECT_NE(replies[0]["error"]["message"].get<std::string>().find("256"), std::string::npos) << replies[0];
  ASSERT_TRUE(session.Initialize().contains("result"));

  // The outer object adds one level. kMaxJsonDepth nested arrays therefore go one past the limit
  // and are refused. kMaxJsonDepth-1 arrays reach it exactly, are parsed, and fail only because
  // params is not an object.
  session.SendRaw(hover(78, 57500) + deepNotification + hover(79, kMaxJsonDepth) + hover(80, kMaxJsonDepth - 1) +
                  Frame(R"({"jsonrpc":"2.0","id":81,"method":"shutdown"})"));
  replies = session.Take();
  // Five replies, because even the refused notification is answered, with a null id.
  ASSERT_EQ(replies.size(), 5u);
  const struct {
    json id;
    int code;
  } expected[] = {{78, kInvalidRequest}, {nullptr, kInvalidRequest}, {79, kInvalidRequest}, {80, kInvalidParams}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i]["id"], expected[i].id) << replies[i];
    EXPECT_EQ(replies[i]["error"]["code"], expected[i].code) << replies[i];
  }
  EXPECT_EQ(replies[4]["id"], 81);
  EXPECT_TRUE(replies[4].contains("result")) << replies[4];
}

// True when the body nests deeper than limit levels, counting only brackets and braces outside
// strings.
TEST(LspFraming, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string body;
    size_t limit;
    bool deeper;
  };
  // Depth traces: "{}" is 1. The two-key object is 4. ["\\", [[]]] is 3, because the escaped
  // backslash lets the string end at the next quote. In the stray case, the two openers after five
  // closers still count as depth 2.
  const Case cases[] = {
      {"{}", 0, true},
      {"{}", 1, false},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {R"(["[[[[", "\"[[[["])", 1, false},  // brackets and escaped quotes inside strings
      {R"(["\\", [[]]])", 2, true},         // an escaped backslash ends no string
      {"]]]]][[", 1, true},                 // not JSON: counted all the same
      {std::string(300, '['), kMaxJsonDepth, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    EXPECT_EQ(NestsDeeperThan(c.body, c.limit), c.deeper);
  }
}

// Bad params are answered with the member at fault.
TEST(LspBadInput, InvalidParamsNameTheMemberAtFault) {
  Session session;
  session.Initialize();
  const struct {
    json params;
    const char* says;
  } cases[] = {
      {{{"textDocument", {{"uri", 5}}}, {"position", Position(0, 0)}}, "/params/textDocument/uri"},
      {{{"textDocument", {{"uri", "file:///x.bas"}}}}, "position"},
      {{{"textDocument", {{"uri", "file:///x.bas"}}}, {"position", {{"line", 0}}}}, "character"},
      {{{"textDocument", {{"uri", "file:///x.bas"}}}, {"position", Position(-3, 0)}}, "line is not a count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const json reply = session.Request("textDocument/hover", c.params);
    EXPECT_EQ(reply["error"]["code"], kInvalidParams) << reply;
    const std::string message = reply["error"]["message"];
    // Every message starts with the same prefix and names the member, as a path where one is
    // given. The library's exception text never shows.
    EXPECT_EQ(message.rfind("Invalid params: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
  }
}

TEST(LspBadInput, RequestsBeforeInitializeAndPositionsPastTheEnd) {
  Session session;
  // Before initialize, a request gets ServerNotInitialized.
  const json early = session.Request("textDocument/hover", At("file:///x.bas", 0, 0));
  EXPECT_EQ(early["error"]["code"], kServerNotInitialized);
  session.Initialize();
  // A second initialize is refused.
  EXPECT_EQ(session.Request("initialize", {{"capabilities", json::object()}})["error"]["code"], kInvalidRequest);
  session.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", "file:///x.bas"}, {"version", 1}, {"text", "GLOBAL WORD A\n"}}}});
  // Positions past the end of the line, past the last line, and beyond 32-bit range must all get
  // results, not errors.
  for (const json& position : {Position(0, 999), Position(999, 0), Position(4000000000LL, 4000000000LL)}) {
    SCOPED_TRACE(position.dump());
    for (const char* method :
         {"textDocument/hover", "textDocument/definition", "textDocument/completion", "textDocument/references"}) {
      const json reply =
          session.Request(method, {{"textDocument", {{"uri", "file:///x.bas"}}}, {"position", position}});
      EXPECT_TRUE(reply.contains("result")) << method << reply;
    }
  }
  // An edit past the end appends.
  const json change = {{"range", {{"start", Position(50, 3)}, {"end", Position(60, 0)}}}, {"text", "X"}};
  session.Notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///x.bas"}, {"version", 2}}},
                                            {"contentChanges", json::array({change})}});
  // The service keys its text by the path decoded from the uri.
  EXPECT_EQ(session.server().Service().Text("/x.bas"), "GLOBAL WORD A\nX");
}

TEST(LspFraming, MessagesSplitAnywhereArriveWhole) {
  // The middle frame has an extra header and a lowercase content-length. Both must be accepted.
  const std::string stream =
      Frame(R"({"a":1})") + "Content-Type: x\r\ncontent-length: 7\r\n\r\n{\"b\":2}" + Frame("{}");
  MessageReader reader;
  std::vector<std::string> bodies;
  for (char c : stream) {
    // Feeding a single byte at a time splits every header and body at every point.
    reader.Feed(std::string(1, c));
    while (auto f = reader.Next()) {
      ASSERT_TRUE(f->ok) << f->error;
      bodies.push_back(f->body);
    }
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"a":1})", R"({"b":2})", "{}"}));
  // With nothing pending, Finish reports nothing.
  EXPECT_FALSE(reader.Finish());
  // Only 1 of the 9 body bytes arrives, so Next has nothing to give and Finish reports the
  // incomplete frame as not ok.
  reader.Feed("Content-Length: 9\r\n\r\n{");
  EXPECT_FALSE(reader.Next());
  EXPECT_FALSE(reader.Finish()->ok);
}

TEST(LspPositions, Utf16UnitsBytesAndUris) {
  // Bytes: a 0, ü 1–2, 😀 3–6, z 7, the stray byte 8, ! 9, length 10. In UTF-16 units: a 0, ü 1, 😀
  // 2–3, z 4, stray byte 5 as one unit, ! 6, end 7.
  const std::string line = "a\xC3\xBC\xF0\x9F\x98\x80z\xFF!";  // a ü 😀 z, a byte that is not UTF-8, !
  struct Case {
    int64_t character;
    int byte;
  };
  // Unit 3, inside the surrogate pair, maps forward to byte 7, past the emoji. Unit 99 clamps to
  // the end, byte 10.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 7}, Case{4, 7}, Case{5, 8}, Case{6, 9}, Case{7, 10},
                        Case{99, 10}}) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(ByteColumn(line, c.character, Encoding::Utf16), c.byte);
    // These two have no way back: byte 7 maps to unit 4, and no byte maps to 99.
    if (c.character != 3 && c.character < 99) {
      EXPECT_EQ(Character(line, c.byte, Encoding::Utf16), c.character);
    }
  }
  // With UTF-8 encoding, characters are bytes.
  EXPECT_EQ(ByteColumn(line, 5, Encoding::Utf8), 5);
  EXPECT_EQ(OffsetOf("ab\r\ncd", 1, 1, Encoding::Utf16), 5u);
  // A character past the line's end stops at the "\r", at byte 2.
  EXPECT_EQ(OffsetOf("ab\r\ncd", 0, 9, Encoding::Utf16), 2u);
  EXPECT_EQ(UriToPath("file:///tmp/a%20b/%C3%BC.bas"), "/tmp/a b/\xC3\xBC.bas");
  EXPECT_EQ(PathToUri("/tmp/a b/\xC3\xBC.bas"), "file:///tmp/a%20b/%C3%BC.bas");
  // The host part of a file uri is dropped.
  EXPECT_EQ(UriToPath("file://host/share/x.bas"), "/share/x.bas");
  // A uri that is not a file uri becomes a path rooted at "/" that keeps its scheme.
  EXPECT_EQ(UriToPath("untitled:Untitled-1"), "/untitled:/Untitled-1");
}

}  // namespace
}  // namespace kestrel::lsp::test
