// vxlsp as a client sees it: JSON-RPC over its standard input and output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "lsp/lsp_support.h"
#include "platform/text/cp866.h"
#include "support/locked.h"

using lsptest::json;
using lsptest::LspProcess;

namespace {

// Three descriptions; the second has no marks, so the lookup prints it as the hover shows it.
const char* const refSource =
    "/* <!-- ~putline~\n"
    "   int putline(const char *text);\n"
    "   Writes text and a line end; see @puts@ and @fputs@$puts$.\n"
    "   <!-- #putline# */\n"
    "\n"
    "/* <!-- ~puts~ ~fputs~\n"
    "   int puts(const char *s);\n"
    "   <!-- #puts# #fputs# */\n"
    "\n"
    "/* <!-- ~output~\n"
    "   Where ```text``` goes.\n"
    "   <!-- #output# */\n";

class Protocol : public ::testing::Test {
protected:
    void SetUp() override {
        ws.write("ref.c", refSource);
        int status = -1;
        ws.vxbuild({"-a", "REF.QZ", "-u", "-s", "ref.c"}, &status);
        ASSERT_EQ(status, 0);
    }
    // A server on REF.QZ, initialized.
    LspProcess& started(const json& capabilities = json::object()) {
        server.emplace(ws.path(), std::vector<std::string>{"REF.QZ"});
        initResult = server->initialize(ws.uri(), capabilities);
        return *server;
    }
    void open(const std::string& name, const std::string& text) {
        server->notify("textDocument/didOpen",
                       {{"textDocument", {{"uri", ws.uri(name)}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    }
    json at(const std::string& method, const std::string& name, int line, int character) {
        return server->response(server->request(
            method, {{"textDocument", {{"uri", ws.uri(name)}}}, {"position", {{"line", line}, {"character", character}}}}));
    }
    std::string stderrText() { return ws.read(".vxlsp-stderr"); }
    // The source gets a description of keyword, and the server is told it changed.
    void watch(const std::string& keyword) {
        ws.write("ref.c", std::string(refSource) + "; <!-- ~" + keyword + "~\n; Seen by the watcher.\n; <!-- #" +
                              keyword + "#\n");
        server->notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", ws.uri("ref.c")}, {"type", 2}}}}});
    }

    lsptest::Workspace ws;
    std::optional<LspProcess> server;
    json initResult;
};

TEST_F(Protocol, InitializeShutdownExit) {
    LspProcess& s = started();
    EXPECT_EQ(initResult["capabilities"]["positionEncoding"], "utf-16");
    EXPECT_EQ(initResult["capabilities"]["textDocumentSync"]["change"], 2);
    EXPECT_TRUE(initResult["capabilities"]["hoverProvider"].get<bool>());
    json down = s.response(s.request("shutdown", nullptr));
    EXPECT_TRUE(down.contains("result") && down["result"].is_null()) << down;
    // After shutdown only exit counts.
    json late = s.response(s.request("textDocument/hover", json::object()));
    EXPECT_EQ(late["error"]["code"], -32600) << late;
    s.notify("exit");
    EXPECT_EQ(s.wait(), 0) << stderrText();
}

TEST_F(Protocol, ExitWithoutShutdownFails) {
    LspProcess& s = started();
    s.notify("exit");
    EXPECT_EQ(s.wait(), 1);
}

TEST_F(Protocol, RequestsBeforeInitializeAreRefused) {
    LspProcess s(ws.path(), {"REF.QZ"});
    s.notify("textDocument/didOpen", {{"textDocument", {{"uri", ws.uri("x.c")}, {"version", 1}, {"text", "puts"}}}});
    json early = s.response(s.request("textDocument/hover", json::object()));
    EXPECT_EQ(early["error"]["code"], -32002) << early;
    json result = s.initialize(ws.uri());
    EXPECT_TRUE(result.contains("capabilities"));
    json again = s.response(s.request("initialize", {{"capabilities", json::object()}}));
    EXPECT_EQ(again["error"]["code"], -32600) << again;
    // The document sent too early was dropped: the hover finds no live text of it.
    json hover = s.response(s.request(
        "textDocument/hover", {{"textDocument", {{"uri", ws.uri("x.c")}}}, {"position", {{"line", 0}, {"character", 1}}}}));
    EXPECT_TRUE(hover["result"].is_null()) << hover;
}

// Each bad message gets its error, and the server answers the next request as usual.
TEST_F(Protocol, BadMessagesGetErrorsAndTheServerGoesOn) {
    LspProcess& s = started();
    struct Case {
        const char* name;
        std::string bytes;
        int code;  // 0: no answer at all
    };
    const Case cases[] = {
        {"malformed JSON", lsptest::frame("{\"jsonrpc\":\"2.0\",\"id\":"), -32700},
        {"not an object", lsptest::frame("[1,2]"), -32600},
        {"no method", lsptest::frame(R"({"jsonrpc":"2.0","id":77})"), -32600},
        {"unknown method", lsptest::frame(R"({"jsonrpc":"2.0","id":78,"method":"nothing/here"})"), -32601},
        {"unknown notification", lsptest::frame(R"({"jsonrpc":"2.0","method":"$/nothing"})"), 0},
        {"header without length", "Content-Type: text/plain\r\n\r\n", -32700},
        // Its content, of no known length, is passed over up to the probe's header.
        {"length not a number, with content",
         "Content-Length: 7O\r\n\r\n" R"({"jsonrpc":"2.0","id":81,"method":"workspace/symbol","params":{}})", -32700},
        {"params of the wrong shape", lsptest::frame(R"({"jsonrpc":"2.0","id":79,"method":"textDocument/hover","params":{"position":3}})"),
         -32602},
        // A million levels of nesting: read and freed without deep recursion.
        {"deep nesting",
         lsptest::frame(R"({"jsonrpc":"2.0","id":80,"method":"workspace/symbol","params":{"query":)" +
                        std::string(1000000, '[') + std::string(1000000, ']') + "}}"),
         -32602},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.sendBytes(c.bytes)) << c.name;
        int probe = s.request("workspace/symbol", {{"query", "puts"}});
        json first = s.receive();
        if (c.code != 0) {
            ASSERT_TRUE(first.contains("error")) << c.name << ": " << first;
            EXPECT_EQ(first["error"]["code"], c.code) << c.name << ": " << first;
            first = s.receive();
        }
        EXPECT_EQ(first.value("id", json()), probe) << c.name << ": " << first;
        EXPECT_TRUE(first["result"].is_array()) << c.name << ": " << first;
    }
}

TEST_F(Protocol, OversizedMessageIsSkippedAndAnswered) {
    LspProcess& s = started();
    // Above the 16 MiB the server takes: counted off without being held.
    std::string huge = R"({"jsonrpc":"2.0","id":5,"method":"workspace/symbol","params":{"query":")" +
                       std::string(17u << 20, 'x') + "\"}}";
    ASSERT_TRUE(s.sendBytes(lsptest::frame(huge)));
    json refused = s.receive();
    EXPECT_EQ(refused["error"]["code"], -32600) << refused.dump().substr(0, 200);
    EXPECT_TRUE(refused["id"].is_null());
    json next = s.response(s.request("workspace/symbol", {{"query", "put"}}));
    EXPECT_EQ(next["result"].size(), 4u) << next;
}

TEST_F(Protocol, ClientGoneEndsTheServer) {
    {
        LspProcess& s = started();
        s.sendBytes("Content-Length: 100\r\n\r\n{\"jsonrpc\"");  // the client dies mid-message
        s.closeInput();
        EXPECT_EQ(s.wait(), 1) << stderrText();
    }
    {
        // Its output closed, the server's answer finds no reader: an ordinary end, no signal.
        LspProcess& s = started();
        s.closeOutput();
        s.request("workspace/symbol", {{"query", ""}});
        EXPECT_EQ(s.wait(), 1) << stderrText();
    }
}

TEST_F(Protocol, HoverIsTheLookupsTextFromTheLiveDocument) {
    LspProcess& s = started();
    open("main.c", "int main(void) {\n    return 0;\n}\n");
    // Nothing on the line is a keyword yet.
    EXPECT_TRUE(at("textDocument/hover", "main.c", 1, 6)["result"].is_null());
    // An incremental change puts a call in front of the return; a full one would do the same.
    s.notify("textDocument/didChange",
             {{"textDocument", {{"uri", ws.uri("main.c")}, {"version", 2}}},
              {"contentChanges",
               {{{"range", {{"start", {{"line", 1}, {"character", 4}}}, {"end", {{"line", 1}, {"character", 4}}}}},
                 {"text", "puts(\"hi\");\n    "}}}}});
    json hover = at("textDocument/hover", "main.c", 1, 6);
    // The lookup's text, with the names as the editor's user knows them.
    std::string lookup = ws.hostNamed(lsptest::readableOutput(ws.vxbuild({"-k", "puts", "REF.QZ"})), {"ref.qz", "ref.c"});
    ASSERT_EQ(hover["result"]["contents"]["kind"], "plaintext") << hover;
    EXPECT_EQ(hover["result"]["contents"]["value"], lookup);
    EXPECT_NE(lookup.find("int puts(const char *s);"), std::string::npos) << lookup;

    s.notify("textDocument/didChange", {{"textDocument", {{"uri", ws.uri("main.c")}, {"version", 3}}},
                                        {"contentChanges", {{{"text", "x = putline(s);\n"}}}}});
    json marked = at("textDocument/hover", "main.c", 0, 8);
    std::string text = marked["result"]["contents"]["value"];
    EXPECT_NE(text.find("Writes text and a line end; see puts and fputs.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('@'), std::string::npos) << text;
}

// A description in a UTF-8 source, for a Cyrillic keyword typed after a typographic dash:
// the word is taken from the line's CP866 form, the text comes back with its own bytes, and
// the declaration's range and the completion's detail are those of the source's own line.
TEST_F(Protocol, AUtf8KeywordHoversDefinesAndCompletesWithTheSourcesOwnText) {
    ws.write("ru.c", "/* <!-- ~копия~\n   Копирует строку \u00ab\u043a\u0430\u043a \u0435\u0441\u0442\u044c\u00bb \u2014 @puts@.\n   <!-- #копия# */\n");
    int status = -1;
    ws.vxbuild({"-u", "REF.QZ", "-s", "ru.c"}, &status);
    ASSERT_EQ(status, 0);
    LspProcess& s = started();
    open("main.c", "x \u2014 копия(s);\n");
    json hover = at("textDocument/hover", "main.c", 0, 5);
    ASSERT_TRUE(hover["result"].is_object()) << hover;
    const std::string text = hover["result"]["contents"]["value"];
    EXPECT_NE(text.find("Копирует строку \u00abкак есть\u00bb \u2014 puts."), std::string::npos) << text;
    EXPECT_EQ(hover["result"]["range"]["start"]["character"], 4) << hover;
    EXPECT_EQ(hover["result"]["range"]["end"]["character"], 9) << hover;

    json definition = at("textDocument/definition", "main.c", 0, 5)["result"];
    EXPECT_EQ(definition["uri"], ws.uri("ru.c")) << definition;
    EXPECT_EQ(definition["range"]["start"], json({{"line", 0}, {"character", 9}})) << definition;
    EXPECT_EQ(definition["range"]["end"], json({{"line", 0}, {"character", 14}})) << definition;

    s.notify("textDocument/didChange", {{"textDocument", {{"uri", ws.uri("main.c")}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "x \u2014 коп\n"}}}}});
    json list = at("textDocument/completion", "main.c", 0, 7)["result"];
    ASSERT_EQ(list["items"].size(), 1u) << list;
    EXPECT_EQ(list["items"][0]["label"], "копия");
    EXPECT_EQ(list["items"][0]["detail"], "Копирует строку \u00abкак есть\u00bb \u2014 puts.");
}

// A CP866 source whose keyword and a line of its text are valid UTF-8 by chance: the file
// is CP866 (текст is no UTF-8), for the hover, the definition, the completion's detail, and
// a hover in the source itself, which the client has not opened, in the client's units.
TEST_F(Protocol, ACp866SourceWhoseWordsAreValidUtf8IsReadAsCp866) {
    ws.write("tree.c", cp866::fromUtf8("/* <!-- ~Ёлка~\n   чай чем\n   текст\n   <!-- #Ёлка# */\n"));
    int status = -1;
    ws.vxbuild({"-u", "REF.QZ", "-s", "tree.c"}, &status);
    ASSERT_EQ(status, 0);
    LspProcess& s = started({{"general", {{"positionEncodings", {"utf-8"}}}}});
    open("main.c", "x = Ёлка;\n");
    json hover = at("textDocument/hover", "main.c", 0, 6);
    ASSERT_TRUE(hover["result"].is_object()) << hover;
    const std::string text = hover["result"]["contents"]["value"];
    EXPECT_NE(text.find("\n   чай чем\n   текст\n"), std::string::npos) << text;
    EXPECT_EQ(hover["result"]["range"], json({{"start", {{"line", 0}, {"character", 4}}},
                                              {"end", {{"line", 0}, {"character", 12}}}}));
    // Ёлка is bytes 9-16 of its line as the client holds it in UTF-8.
    const json declared = {{"start", {{"line", 0}, {"character", 9}}}, {"end", {{"line", 0}, {"character", 17}}}};
    json definition = at("textDocument/definition", "main.c", 0, 6)["result"];
    EXPECT_EQ(definition["uri"], ws.uri("tree.c")) << definition;
    EXPECT_EQ(definition["range"], declared) << definition;
    json inSource = at("textDocument/hover", "tree.c", 0, 11);
    ASSERT_TRUE(inSource["result"].is_object()) << inSource;
    EXPECT_EQ(inSource["result"]["contents"]["value"], text);
    EXPECT_EQ(inSource["result"]["range"], declared);

    s.notify("textDocument/didChange", {{"textDocument", {{"uri", ws.uri("main.c")}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "x = Ёл\n"}}}}});
    json list = at("textDocument/completion", "main.c", 0, 8)["result"];
    ASSERT_EQ(list["items"].size(), 1u) << list;
    EXPECT_EQ(list["items"][0]["label"], "Ёлка");
    EXPECT_EQ(list["items"][0]["detail"], "чай чем");
}

// Control characters of a UTF-8 line (ESC, BEL, an OSC sequence) reach the client as the
// glyphs the terminal output shows, as those of a CP866 line do.
TEST_F(Protocol, ControlCharactersOfAUtf8LineArriveAsGlyphs) {
    const std::string source = "/* <!-- ~цвет~\n   Красный \x1b[31mтекст\x07 и \x1b]0;окно\x07 конец.\n"
                               "   См. @не\x1b[1mт@.\n   <!-- #цвет# */\n";
    ws.write("ctl.c", source);
    int status = -1;
    ws.vxbuild({"-u", "REF.QZ", "-s", "ctl.c"}, &status);
    ASSERT_EQ(status, 0);
    LspProcess& s = started();
    const std::string shown = "Красный ←[31mтекст• и ←]0;окно• конец.";
    open("main.c", "цвет\n");
    const std::string hover = at("textDocument/hover", "main.c", 0, 1)["result"]["contents"]["value"];
    EXPECT_NE(hover.find(shown + "\n   См. не←[1mт."), std::string::npos) << hover;
    json list = at("textDocument/completion", "main.c", 0, 2)["result"];
    ASSERT_EQ(list["items"].size(), 1u) << list;
    EXPECT_EQ(list["items"][0]["detail"], shown);
    open("ctl.c", source);
    json diags = s.notification("textDocument/publishDiagnostics")["params"]["diagnostics"];
    ASSERT_EQ(diags.size(), 1u) << diags;
    EXPECT_EQ(diags[0]["message"], "Ссылка на неизвестное слово не←[1mт");
}

TEST_F(Protocol, HoverAsMarkdownKeepsTheTextInOneBlock) {
    started({{"textDocument", {{"hover", {{"contentFormat", {"markdown", "plaintext"}}}}}}});
    open("main.c", "output\n");
    json hover = at("textDocument/hover", "main.c", 0, 2);
    ASSERT_EQ(hover["result"]["contents"]["kind"], "markdown") << hover;
    std::string value = hover["result"]["contents"]["value"];
    // The description holds three backticks, so the fence takes four.
    EXPECT_EQ(value.rfind("````text\n", 0), 0u) << value;
    EXPECT_EQ(value.substr(value.size() - 5), "\n````") << value;
    EXPECT_NE(value.find("Where ```text``` goes."), std::string::npos) << value;
}

// The same word after a Cyrillic letter and an emoji: one UTF-16 unit and two, against
// two UTF-8 bytes and four.
TEST_F(Protocol, PositionsInUtf16AndUtf8) {
    const std::string line = "/* ж 😀 */ puts(s);\n";
    struct Case {
        const char* name;
        json capabilities;
        const char* encoding;
        int character;  // of the p of puts
    } cases[] = {
        {"default", json::object(), "utf-16", 11},
        {"utf-8 offered", {{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}}, "utf-8", 14},
    };
    for (const Case& c : cases) {
        started(c.capabilities);
        EXPECT_EQ(initResult["capabilities"]["positionEncoding"], c.encoding) << c.name;
        open("enc.c", line);
        json hover = at("textDocument/hover", "enc.c", 0, c.character + 2);
        EXPECT_TRUE(hover["result"].is_object()) << c.name << ": " << hover;
        EXPECT_EQ(hover["result"]["range"], json({{"start", {{"line", 0}, {"character", c.character}}},
                                                  {"end", {{"line", 0}, {"character", c.character + 4}}}}))
            << c.name;
        // Two units before the p stands the / that ends the comment: a delimiter, no keyword.
        json before = at("textDocument/hover", "enc.c", 0, c.character - 2);
        EXPECT_TRUE(before["result"].is_null()) << c.name << ": " << before;
        // An incremental edit in the same units: a new word at the same place.
        server->notify("textDocument/didChange",
                       {{"textDocument", {{"uri", ws.uri("enc.c")}, {"version", 2}}},
                        {"contentChanges",
                         {{{"range",
                            {{"start", {{"line", 0}, {"character", c.character}}},
                             {"end", {{"line", 0}, {"character", c.character + 4}}}}},
                           {"text", "output"}}}}});
        json changed = at("textDocument/hover", "enc.c", 0, c.character + 5);
        EXPECT_NE(changed["result"]["contents"]["value"].get<std::string>().find("Where"), std::string::npos)
            << c.name << ": " << changed;
        server.reset();
    }
}

TEST_F(Protocol, DefinitionIsTheDeclarationLine) {
    started();
    open("main.c", "fputs(s, f);\n");
    json def = at("textDocument/definition", "main.c", 0, 1);
    EXPECT_EQ(def["result"]["uri"], ws.uri("ref.c")) << def;
    EXPECT_EQ(def["result"]["range"]["start"], json({{"line", 5}, {"character", 16}})) << def;
    EXPECT_EQ(def["result"]["range"]["end"], json({{"line", 5}, {"character", 21}})) << def;
    EXPECT_TRUE(at("textDocument/definition", "main.c", 0, 9)["result"].is_null());
    // Two lines put in front in the saved source: it is rescanned first, as a lookup does.
    ws.write("ref.c", std::string("\n\n") + refSource);
    EXPECT_EQ(at("textDocument/definition", "main.c", 0, 1)["result"]["range"]["start"]["line"], 7);
}

// A document the client has not opened is read from its file: only a regular file of at
// most 16 MiB, never waited for.
TEST_F(Protocol, AnUnopenedDocumentIsReadOnlyFromARegularFileWithinTheLimit) {
    ASSERT_EQ(mkfifo((ws.path() + "/fifo.c").c_str(), 0600), 0);
    // "puts" in front of a hole: sparse files, of no cost on disk.
    for (auto [name, size] : {std::pair{"limit.c", 16u << 20}, std::pair{"over.c", (16u << 20) + 1}}) {
        ws.write(name, "puts\n");
        std::filesystem::resize_file(ws.path() + "/" + name, size);
    }
    LspProcess& s = started();
    const struct {
        const char* what;
        std::string uri;
        bool read;
    } cases[] = {
        {"at the limit", ws.uri("limit.c"), true},
        {"a FIFO", ws.uri("fifo.c"), false},
        {"a device", "file:///dev/zero", false},
        {"over the limit", ws.uri("over.c"), false},
    };
    for (const auto& c : cases)
        for (const char* method : {"textDocument/hover", "textDocument/definition"}) {
            json answer = s.response(s.request(method, {{"textDocument", {{"uri", c.uri}}},
                                                        {"position", {{"line", 0}, {"character", 1}}}}),
                                     10000);
            ASSERT_TRUE(answer.contains("result")) << c.what << ", " << method << ": " << answer;
            EXPECT_EQ(answer["result"].is_object(), c.read) << c.what << ", " << method << ": " << answer;
        }
}

TEST_F(Protocol, WorkspaceSymbolsPrefixFirstThenSubstrings) {
    LspProcess& s = started();
    json symbols = s.response(s.request("workspace/symbol", {{"query", "PUT"}}))["result"];
    std::vector<std::string> names;
    for (const auto& sym : symbols) names.push_back(sym["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"putline", "puts", "fputs", "output"}));
    EXPECT_EQ(symbols[0]["location"]["uri"], ws.uri("ref.c"));
    EXPECT_EQ(symbols[0]["location"]["range"]["start"]["line"], 0);
    EXPECT_EQ(symbols[3]["location"]["range"]["start"]["line"], 9);
}

TEST_F(Protocol, WorkspaceSymbolsOfThreeCharactersAlsoFindTheDescriptionsAfterTheNames) {
    LspProcess& s = started();
    auto names = [&](const std::string& query) {
        std::vector<std::string> out;
        const json answer = s.response(s.request("workspace/symbol", {{"query", query}}));
        EXPECT_TRUE(answer.contains("result")) << answer;
        for (const auto& sym : answer["result"])
            out.push_back(sym["name"]);
        return out;
    };
    // "line" names putline and stands in no other description; "text" is in two of them.
    EXPECT_EQ(names("line"), (std::vector<std::string>{"putline"}));
    EXPECT_EQ(names("TEXT"), (std::vector<std::string>{"putline", "output"}));
    EXPECT_EQ(names("put"), (std::vector<std::string>{"putline", "puts", "fputs", "output"}));
    // Two characters: names only.
    EXPECT_EQ(names("go"), std::vector<std::string>{});
    EXPECT_EQ(names("goe"), (std::vector<std::string>{"output"}));
    // A description changed on disk since the scan is read as it stands now.
    ws.write("ref.c", std::string(refSource) + "/* <!-- ~later~\n   Goes to the end.\n   <!-- #later# */\n");
    EXPECT_EQ(names("goe"), (std::vector<std::string>{"later", "output"}));
}

TEST_F(Protocol, CompletionAndResolve) {
    LspProcess& s = started();
    open("main.c", "  put\n");
    json list = at("textDocument/completion", "main.c", 0, 5)["result"];
    ASSERT_EQ(list["items"].size(), 2u) << list;
    EXPECT_EQ(list["items"][0]["label"], "putline");
    EXPECT_EQ(list["items"][0]["detail"], "int putline(const char *text);");
    EXPECT_EQ(list["items"][1]["label"], "puts");
    EXPECT_FALSE(list["isIncomplete"].get<bool>());
    json resolved = s.response(s.request("completionItem/resolve", list["items"][1]))["result"];
    EXPECT_EQ(resolved["documentation"]["value"],
              ws.hostNamed(lsptest::readableOutput(ws.vxbuild({"-k", "puts", "REF.QZ"})), {"ref.qz", "ref.c"}));
}

TEST_F(Protocol, DiagnosticsOfAnOpenedSource) {
    LspProcess& s = started();
    std::string text = std::string(refSource) + "/* <!-- ~broken~\n   See @nowhere@.\n";
    open("ref.c", text);
    json diags = s.notification("textDocument/publishDiagnostics")["params"];
    EXPECT_EQ(diags["uri"], ws.uri("ref.c"));
    ASSERT_EQ(diags["diagnostics"].size(), 2u) << diags;
    EXPECT_EQ(diags["diagnostics"][0]["range"]["start"], json({{"line", 12}, {"character", 9}}));
    EXPECT_EQ(diags["diagnostics"][0]["message"], "Отсутствует маркировка #broken#");
    EXPECT_EQ(diags["diagnostics"][1]["range"]["start"], json({{"line", 13}, {"character", 7}}));
    EXPECT_EQ(diags["diagnostics"][1]["message"], "Ссылка на неизвестное слово nowhere");
    // A document that is no library source gets none.
    open("main.c", "@nowhere@\n");
    s.notify("textDocument/didClose", {{"textDocument", {{"uri", ws.uri("ref.c")}}}});
    json cleared = s.notification("textDocument/publishDiagnostics")["params"];
    EXPECT_EQ(cleared["uri"], ws.uri("ref.c"));
    EXPECT_TRUE(cleared["diagnostics"].empty());
}

TEST_F(Protocol, SaveRescansTheSourceAndSavesTheLibrary) {
    LspProcess& s = started();
    std::string text = std::string(refSource) + "/* <!-- ~newline~\n   A new one.\n   <!-- #newline# */\n";
    open("ref.c", text);
    ws.write("ref.c", text);
    s.notify("textDocument/didSave", {{"textDocument", {{"uri", ws.uri("ref.c")}}}});
    open("main.c", "newline\n");
    json hover = at("textDocument/hover", "main.c", 0, 1);
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("A new one."), std::string::npos) << hover;
    // The library on disk holds it, sound, while the server still runs.
    std::string lookup = ws.hostNamed(lsptest::readableOutput(ws.vxbuild({"-k", "newline", "REF.QZ"})), {"ref.qz", "ref.c"});
    EXPECT_EQ(lookup, hover["result"]["contents"]["value"]);
}

TEST_F(Protocol, AWatchedSourceChangeRescansItAndSavesTheLibrary) {
    LspProcess& s = started();
    watch("watched");
    // Messages are handled in order: once this is answered, the change has been.
    s.response(s.request("workspace/symbol", {{"query", "zzz"}}));
    // No lookup of the server's touched it: the library on disk knows the keyword already.
    std::string lookup = lsptest::readableOutput(ws.vxbuild({"-k", "watched", "REF.QZ"}));
    EXPECT_NE(lookup.find("Seen by the watcher."), std::string::npos) << lookup;
}

// Another process holding the library's lock keeps no answer waiting: the rescan stays in
// memory and is written once the lock is free; at exit it is waited for a bounded time.
TEST_F(Protocol, ALockHeldElsewhereKeepsNoAnswerWaiting) {
    LspProcess& s = started();
    open("main.c", "watched again\n");
    std::string library = ws.read("ref.qz");
    const struct {
        const char* keyword;
        int character;
        bool writtenMeanwhile;  // by the holder: that is not written over, the rescan is made on it
    } cases[] = {{"watched", 1, false}, {"again", 9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        vxtest::LockedElsewhere holder(ws.path() + "/ref.qz");
        ASSERT_TRUE(holder.held());
        watch(c.keyword);
        // Both the request after the rescan and the one after that, which tries again.
        for (int i = 0; i < 2; ++i) {
            json hover = at("textDocument/hover", "main.c", 0, c.character);
            ASSERT_TRUE(hover["result"].is_object()) << hover;
            EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("Seen by the watcher."),
                      std::string::npos);
        }
        EXPECT_EQ(ws.read("ref.qz"), library);
        const std::filesystem::path path = ws.path() + "/ref.qz";
        if (c.writtenMeanwhile)
            std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
        holder.letGo();
        s.response(s.request("workspace/symbol", {{"query", "zzz"}}));
        library = ws.read("ref.qz");
        EXPECT_NE(library.find(c.keyword), std::string::npos);
    }
    vxtest::LockedElsewhere holder(ws.path() + "/ref.qz");
    ASSERT_TRUE(holder.held());
    watch("later");
    s.response(s.request("shutdown", nullptr));
    s.notify("exit");
    EXPECT_EQ(s.wait(), 0);
    EXPECT_EQ(ws.read("ref.qz"), library);
    EXPECT_NE(stderrText().find(ws.host("ref.qz") + " is locked by another program: its rescans are left unwritten"),
              std::string::npos)
        << stderrText();
}

// Locked elsewhere while the server starts, a library is read without its lock, and loaded
// again once the lock is free: what the server rescans then is written back.
TEST_F(Protocol, ALibraryLockedAtTheStartIsLoadedAgainOnceFree) {
    vxtest::LockedElsewhere holder(ws.path() + "/ref.qz");
    ASSERT_TRUE(holder.held());
    LspProcess& s = started();
    open("main.c", "puts\n");
    EXPECT_TRUE(at("textDocument/hover", "main.c", 0, 1)["result"].is_object());
    holder.letGo();
    watch("watched");
    s.response(s.request("workspace/symbol", {{"query", "zzz"}}));
    EXPECT_NE(ws.read("ref.qz").find("watched"), std::string::npos) << stderrText();
}

TEST_F(Protocol, ALibraryChangedOnDiskIsReloaded) {
    started();
    open("main.c", "later\n");
    EXPECT_TRUE(at("textDocument/hover", "main.c", 0, 1)["result"].is_null());
    ws.write("more.c", "; <!-- ~later~\n; Added by another program.\n; <!-- #later#\n");
    int status = -1;
    ws.vxbuild({"-u", "-s", "more.c", "REF.QZ"}, &status);
    ASSERT_EQ(status, 0);
    json hover = at("textDocument/hover", "main.c", 0, 1);
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("Added by another program."),
              std::string::npos)
        << hover;
}

TEST_F(Protocol, LibrariesFromInitializationOptionsAndTheWorkspaceRoot) {
    // Started elsewhere with no names: the relative name is taken from the workspace root.
    lsptest::Workspace elsewhere;
    LspProcess s(elsewhere.path());
    s.initialize(ws.uri(), json::object(), {{"libraries", {"ref.qz"}}});
    s.notify("textDocument/didOpen",
             {{"textDocument", {{"uri", ws.uri("m.c")}, {"languageId", "c"}, {"version", 1}, {"text", "puts"}}}});
    json hover = s.response(s.request(
        "textDocument/hover", {{"textDocument", {{"uri", ws.uri("m.c")}}}, {"position", {{"line", 0}, {"character", 0}}}}));
    EXPECT_TRUE(hover["result"].is_object()) << hover;
}

// A root the server cannot enter is logged with what is wrong with it.
TEST_F(Protocol, AWorkspaceRootThatCannotBeEnteredIsLoggedWithItsFault) {
    std::filesystem::create_symlink("loop", ws.path() + "/loop");
    ws.write("file.txt", "x");
    const struct {
        const char* name;
        const char* fault;
    } cases[] = {
        {"nope", "does not exist"},
        {"loop", "is a loop of symbolic links"},
        {"file.txt", "is not a directory"},
    };
    for (const auto& c : cases) {
        LspProcess s(ws.path(), {"REF.QZ"});
        s.initialize(ws.uri(c.name));
        json log = s.notification("window/logMessage")["params"];
        EXPECT_EQ(log["message"], "The workspace root " + ws.path() + "/" + c.name + " " + c.fault +
                                      "; relative library names are taken from " + ws.host())
            << c.name;
    }
}

// A viewer's project names the libraries: as an argument or in the options, never written.
TEST_F(Protocol, ALibraryNamedByAProject) {
    // Header: "VX", signature FF70, version 0104, buffer size; then section 1 (13 bytes)
    // holding the library record (tag 1, id 1, n 7, "REF.QZ" and its NUL).
    const std::string project = std::string("VX\x70\xFF\x04\x01\x40\x00", 8) +
                                std::string("\x01\x00\x0D\x00\x00\x00\x01\x00\x01\x00\x07\x00", 12) +
                                std::string("REF.QZ\0", 7);
    ws.write("work.vxp", project);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        json options;
    };
    const Case cases[] = {
        {"argument", {"WORK.VXP"}, nullptr},
        {"options", {}, {{"libraries", {"work.vxp"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LspProcess s(ws.path(), c.args);
        s.initialize(ws.uri(), json::object(), c.options);
        s.notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", ws.uri("m.c")}, {"languageId", "c"}, {"version", 1}, {"text", "puts"}}}});
        json hover = s.response(s.request("textDocument/hover", {{"textDocument", {{"uri", ws.uri("m.c")}}},
                                                                 {"position", {{"line", 0}, {"character", 0}}}}));
        EXPECT_TRUE(hover["result"].is_object()) << hover;
    }
    EXPECT_EQ(ws.read("work.vxp"), project);
}

}  // namespace

namespace {

// What the engine reports reaches the client as log messages; an error report as an error.
TEST_F(Protocol, ReportsArriveAsLogMessages) {
    ws.write("bad.qz", std::string("VX\x62\xFF", 4) + std::string(10, '\0'));  // shorter than a header
    ws.write("foreign.qz", std::string(100, 'x'));  // no library at all
    LspProcess s(ws.path(), {"NOPE.QZ", "bad.qz", "foreign.qz"});
    json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()},
                   {"workspaceFolders", {{{"uri", ws.uri()}, {"name", "ws"}}}}};
    json init = s.response(s.request("initialize", params));
    ASSERT_TRUE(init.contains("result")) << init;
    json log = s.notification("window/logMessage")["params"];
    EXPECT_EQ(log["type"], 1) << log;
    std::string text = log["message"];
    EXPECT_NE(text.find("Файл динамической помощи \"NOPE.QZ\" не найден"), std::string::npos) << text;
    EXPECT_NE(text.find("При инициализации " + ws.host("foreign.qz") + "\nОшибка: Неверный параметр"),
              std::string::npos)
        << text;
    // The damaged library's report, as vxbuild prints it but for the host name.
    EXPECT_NE(text.find("********************\n" + ws.host("bad.qz") + "\nОшибка: Неверный формат файла"),
              std::string::npos)
        << text;
}

}  // namespace
