// The server answering from the libraries' side indexes, the index unloaded, gives what it
// gives with the whole index loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "lsp/libraries.h"
#include "lsp/lsp_support.h"
#include "lsp/server.h"
#include "platform/host/filelock.h"

using lsptest::json;

namespace {

namespace fs = std::filesystem;

// A description of each keyword, in the order given, its text naming its source.
std::string describing(const std::string& source, const std::vector<std::string>& keywords) {
    std::string text;
    for (const std::string& k : keywords)
        text += "/* <!-- ~" + k + "~\n   " + k + " as " + source + " has it; see @puts@.\n   <!-- #" + k + "# */\n\n";
    return text;
}

// Three libraries whose keywords meet up to case, and exactly: the first keyword loaded
// (Apple) and the last (zed of c) have equals elsewhere, which the sort of a loaded index
// places apart.
struct Corpus {
    lsptest::Workspace ws;
    Corpus() {
        ws.write("a.c", describing("a", {"Apple", "beta", "puts", "Mid"}));
        ws.write("b.c", describing("b", {"APPLE", "apple", "Beta", "zed", "ZED", "mid"}));
        ws.write("c.c", describing("c", {"puts", "Zeta", "MID", "zed"}));
        ws.write("words.c", "Apple\nAPPLE\napple\nbeta\nBeta\nputs\nzed\nZED\nZeta\nmid\nnothere\na\nap\nz\n\nMi\n");
        for (const char* name : {"a", "b", "c"}) {
            int status = -1;
            ws.vxbuild({"-a", std::string(name) + ".qz", "-u", "-s", std::string(name) + ".c"}, &status);
            EXPECT_EQ(status, 0);
        }
    }
};

// A server in this process on the corpus's libraries; every message goes through the store
// as the server's loop sends it.
class Served {
public:
    Served(const lsptest::Workspace& ws, bool sideIndexes)
        : ws_(ws),
          store_(unlogged_, LockHolding::writeBackAtClose, sideIndexes),
          rpc_([this](const std::string& f) {
              sent_.push_back(json::parse(f.substr(f.find("\r\n\r\n") + 4)));
              return true;
          }),
          server_(rpc_, store_) {
        setLockWaiting(false);
        store_.addNames({"a.qz", "b.qz", "c.qz"});
        request("initialize", {{"rootUri", ws.uri()}, {"capabilities", json::object()}});
        notify("textDocument/didOpen",
               {{"textDocument", {{"uri", ws.uri("words.c")}, {"languageId", "c"}, {"version", 1}, {"text", ws.read("words.c")}}}});
    }
    ~Served() {
        store_.close(0);
    }

    // The answer, with the workspace's names (host and DOS form) made alike.
    json request(const std::string& method, const json& params) {
        send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}});
        json answer;
        for (const json& m : sent_)
            if (m.contains("id") && m["id"] == id_) answer = m;
        return neutral(answer);
    }
    void notify(const std::string& method, const json& params) {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    json at(const std::string& method, int line, int character) {
        return request(method, {{"textDocument", {{"uri", ws_.uri("words.c")}}},
                                {"position", {{"line", line}, {"character", character}}}});
    }
    LibraryStore& store() { return store_; }

private:
    SilentSink unlogged_;  // what the server does not log
    void send(const json& message) {
        sent_.clear();
        store_.use([&] { rpc_.handleMessage(message); });
        server_.flushLog();
    }
    json neutral(const json& answer) const {
        std::string text = answer.dump();
        for (const std::string& place : {ws_.path(), lsptest::json(ws_.dos()).dump()}) {
            const std::string plain = place.front() == '"' ? place.substr(1, place.size() - 2) : place;
            for (std::size_t at; (at = text.find(plain)) != std::string::npos;) text.replace(at, plain.size(), "WS");
        }
        return json::parse(text);
    }

    const lsptest::Workspace& ws_;
    LibraryStore store_;
    rpc::Dispatcher rpc_;
    LspServer server_;
    std::vector<json> sent_;
    int id_ = 0;
};

// The requests, in order: what each answers is compared. A step may change the sources
// first (its edit), as a user does between requests.
struct Step {
    std::string method;
    int line = 0, character = 0;  // in words.c, for the requests at a position
    json params;                  // for the others
    std::function<void(const lsptest::Workspace&)> edit;
};

std::vector<Step> steps() {
    std::vector<Step> out;
    for (int line = 0; line <= 10; ++line) {
        out.push_back({"textDocument/hover", line, 1, nullptr, {}});
        out.push_back({"textDocument/definition", line, 1, nullptr, {}});
    }
    for (int line : {11, 12, 13, 14, 15}) out.push_back({"textDocument/completion", line, line == 14 ? 0 : 2, nullptr, {}});
    for (const char* query : {"", "e", "PP", "zed", "i", "x"})
        out.push_back({"workspace/symbol", 0, 0, {{"query", query}}, {}});
    out.push_back({"completionItem/resolve", 0, 0, {{"label", "zed"}, {"data", {{"word", "zed"}}}}, {}});
    // A source edited behind the server's back: its keywords moved, one gone, one new.
    auto moved = [](const lsptest::Workspace& ws) {
        ws.write("c.c", "\n\n" + describing("c", {"zed", "Zeta", "newer"}) + describing("c again", {"puts"}));
    };
    out.push_back({"textDocument/hover", 8, 1, nullptr, moved});
    for (int line : {5, 6, 9}) out.push_back({"textDocument/definition", line, 1, nullptr, {}});
    out.push_back({"workspace/symbol", 0, 0, {{"query", "e"}}, {}});
    // A source saved in the editor: rescanned at once.
    out.push_back({"textDocument/didSave", 0, 0, {}, [](const lsptest::Workspace& ws) {
                       ws.write("b.c", describing("b", {"apple", "Another", "zed"}));
                   }});
    out.push_back({"textDocument/completion", 11, 1, nullptr, {}});
    out.push_back({"textDocument/hover", 2, 1, nullptr, {}});
    out.push_back({"workspace/symbol", 0, 0, {{"query", ""}}, {}});
    return out;
}

// Every answer of the steps, from a fresh corpus; lazy: whether the answers are to come from
// the side indexes.
std::vector<json> answers(bool sideIndexes, const std::function<void(const lsptest::Workspace&)>& before = {},
                          bool lazy = true) {
    Corpus corpus;
    if (before) before(corpus.ws);
    Served served(corpus.ws, sideIndexes);
    lazy = lazy && sideIndexes;
    EXPECT_EQ(served.store().answersFromSideIndexes(), lazy);
    std::vector<json> out;
    for (const Step& step : steps()) {
        if (step.edit) step.edit(corpus.ws);
        if (step.method == "textDocument/didSave") {
            served.notify(step.method, {{"textDocument", {{"uri", corpus.ws.uri("b.c")}}}});
            continue;
        }
        out.push_back(step.params.is_null() ? served.at(step.method, step.line, step.character)
                                            : served.request(step.method, step.params));
        // Nothing of the index stays loaded between requests.
        if (lazy) {
            EXPECT_EQ(served.store().set().keywords.count(), 0) << step.method;
        }
        EXPECT_EQ(served.store().answersFromSideIndexes(), lazy) << step.method;
    }
    return out;
}

void expectSame(const std::vector<json>& got, const std::vector<json>& loaded) {
    ASSERT_EQ(got.size(), loaded.size());
    const std::vector<Step> all = steps();
    for (std::size_t i = 0, s = 0; i < got.size(); ++i, ++s) {
        while (all[s].method == "textDocument/didSave") ++s;
        EXPECT_EQ(got[i], loaded[i]) << all[s].method << " " << all[s].line << " " << all[s].params;
    }
}

}  // namespace

TEST(SideIndexAnswers, EveryAnswerIsTheLoadedIndexs) {
    const std::vector<json> loaded = answers(false);
    const std::vector<json> got = answers(true);
    expectSame(got, loaded);
    // The answers say something: the hovers found their words, the completions listed some.
    ASSERT_GT(loaded.size(), 30u);
    EXPECT_NE(loaded[0]["result"]["contents"]["value"].get<std::string>().find("Apple as a has it"), std::string::npos)
        << loaded[0];
    EXPECT_TRUE(loaded[20]["result"].is_null()) << loaded[20];  // nothere
    EXPECT_FALSE(loaded[22]["result"]["items"].empty()) << loaded[22];
}

// Side indexes that no longer fit their libraries are never believed: the answers are those
// of the libraries as they stand.
TEST(SideIndexAnswers, AStaleSideIndexIsNeverBelieved) {
    struct Case {
        const char* name;
        std::function<void(const lsptest::Workspace&)> stale;
    } cases[] = {
        {"the side index of an older state put back",
         [](const lsptest::Workspace& ws) {
             const std::string old = ws.read(".c.qz.vxs");
             ws.write("c.c", describing("c", {"puts", "Zeta", "fresh", "zed"}));
             int status = -1;
             ws.vxbuild({"-u", "-s", "c.c", "c.qz"}, &status);
             ASSERT_EQ(status, 0);
             ws.write(".c.qz.vxs", old);
         }},
        {"a library copied over another, its side index left",
         [](const lsptest::Workspace& ws) {
             ws.write("c.qz", ws.read("a.qz"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(answers(true, c.stale), answers(false, c.stale));
    }
}

// A library whose side index can be written nowhere (its place beside it taken by a
// directory, the cache no directory) is loaded with all the others, as without side indexes.
TEST(SideIndexAnswers, WithoutSideDataTheIndexIsLoadedAsBefore) {
    auto nowhere = [](const lsptest::Workspace& ws) {
        fs::remove(ws.path() + "/.b.qz.vxs");
        fs::create_directory(ws.path() + "/.b.qz.vxs");
        ws.write("cache", "not a directory");
        setenv("XDG_CACHE_HOME", (ws.path() + "/cache").c_str(), 1);
    };
    const std::vector<json> loaded = answers(false, nowhere);
    expectSame(answers(true, nowhere, false), loaded);
    unsetenv("XDG_CACHE_HOME");
}
