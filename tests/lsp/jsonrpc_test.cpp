// The frame reader and the dispatcher, apart from any method's meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/jsonrpc.h"

using rpc::Frame;
using rpc::json;

namespace {

// Raw byte streams are cut into frames and shown as short "kind:body" texts, while JSON bodies
// skip that stage and go to a dispatcher as ready-made frames, so framing and dispatching are
// tested apart. What the dispatcher writes is caught by a callback that takes off the header and
// parses the rest into a list. That list is emptied before a body is handled, so a test sees only
// what its latest message caused.
std::string kindName(Frame::Kind k) {
    switch (k) {
    case Frame::message: return "message";
    case Frame::tooLarge: return "tooLarge";
    case Frame::badHeader: return "badHeader";
    }
    return "?";
}

// Frames as "kind:body" texts, the input fed in pieces of step bytes.
std::vector<std::string> framesOf(const std::string& bytes, std::size_t step, std::size_t max = 64) {
    rpc::FrameReader reader(max);
    std::vector<std::string> out;
    // A step of 0 would never advance; the callers pass 1, 3 or the size of a non-empty input.
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        // The last piece may be short: ten bytes in steps of three go in as 3, 3, 3 and 1. Frames
        // are drained after each feed, since one piece can complete several.
        reader.feed(bytes.data() + i, std::min(step, bytes.size() - i));
        while (auto f = reader.next()) out.push_back(kindName(f->kind) + ":" + f->body);
    }
    return out;
}

TEST(FrameReader, CutsFramesWhateverThePieces) {
    struct Case {
        const char* name;
        std::string bytes;
        // A frame without content ends at the colon, as in "badHeader:", so a body left in a
        // refused frame would fail the comparison.
        std::vector<std::string> frames;
    } cases[] = {
        {"two frames", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"message:{}", "message:[1]"}},
        {"content type and case", "content-length:  4 \r\nContent-Type: x\r\n\r\nnull", {"message:null"}},
        {"bare line feeds", "Content-Length: 2\n\n{}", {"message:{}"}},
        {"empty content", "Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n1", {"message:", "message:1"}},
        {"no length", "Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\n1", {"badHeader:", "message:1"}},
        {"length not a number", "Content-Length: 1x\r\n\r\n", {"badHeader:"}},
        {"length twice", "Content-Length: 1\r\nContent-Length: 1\r\n\r\n1", {"badHeader:", }},
        {"header without colon", "garbage\r\n\r\nContent-Length: 1\r\n\r\n7", {"badHeader:", "message:7"}},
        {"over the limit, skipped", "Content-Length: 65\r\n\r\n" + std::string(65, 'x') + "Content-Length: 1\r\n\r\n2",
         {"tooLarge:", "message:2"}},
        {"a length no size holds", "Content-Length: 99999999999999999999999\r\n\r\n", {"badHeader:"}},
        {"overlong header line", std::string(5000, 'a') + "\r\n\r\nContent-Length: 1\r\n\r\n3",
         {"badHeader:", "message:3"}},
        // The content after a bad header is passed over up to the next length line.
        {"content after a bad length", "Content-Length: x\r\n\r\n{\"id\":1}Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]",
         {"badHeader:", "message:{}", "message:[1]"}},
        {"content of lines naming a length", "Content-Length: -1\r\n\r\n{\n\"a\": \"Content-Length: 7\"\n}\r\nContent-Length: 2\r\n\r\n{}",
         {"badHeader:", "message:{}"}},
        {"long content after a bad length", "Content-Length: x\r\n\r\n" + std::string(5000, 'c') + "Content-Length: 1\r\n\r\n5",
         {"badHeader:", "message:5"}},
    };
    // Single bytes split the input at every point, even within the blank line that ends a header;
    // the last size gives it whole. All three must yield the same frames.
    for (const Case& c : cases)
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, c.bytes.size()})
            EXPECT_EQ(framesOf(c.bytes, step), c.frames) << c.name << ", pieces of " << step;
}

TEST(FrameReader, TellsAnUnfinishedFrame) {
    rpc::FrameReader reader(64);
    EXPECT_FALSE(reader.midFrame());
    // 23 bytes are the 17 of the length line, 4 of line ends and 2 of the 5 content bytes, so the
    // frame stays open until the next feed brings the other three.
    reader.feed("Content-Length: 5\r\n\r\nab", 23);
    EXPECT_TRUE(reader.midFrame());
    EXPECT_FALSE(reader.next());
    reader.feed("cde", 3);
    EXPECT_EQ(reader.next()->body, "abcde");
    EXPECT_FALSE(reader.midFrame());
}

// A dispatcher with four handlers whose writes land in sent. Inside the class, rpc alone is the
// member, while rpc:: still names the namespace, because lookup before :: passes over variables.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
        : rpc([this](const std::string& f) {
              // The frame is recorded before the result is returned, so a write reported as failed
              // still shows up in sent.
              sent.push_back(json::parse(f.substr(f.find("\r\n\r\n") + 4)));
              return writable;
          }) {
        rpc.onRequest("echo", [](const json& p) { return p; });
        // The return type is spelled out because a body that only throws would be deduced as void.
        rpc.onRequest("fails", [](const json&) -> json { throw rpc::Error{rpc::RequestFailed, "no"}; });
        // A string in x makes get<int>() throw, which is how the invalid params case comes about.
        rpc.onRequest("field", [](const json& p) { return json(p.at("x").get<int>()); });
        rpc.onNotification("note", [this](const json& p) { notes.push_back(p); });
    }
    // Gives the single answer to body, or a text such as "answers: 0" when there were none or
    // several, so that a wrong count shows in the failed comparison.
    json answer(const std::string& body) {
        sent.clear();
        rpc.handle(Frame{Frame::message, body});
        return sent.size() == 1 ? sent[0] : json("answers: " + std::to_string(sent.size()));
    }

    // Declared before the dispatcher, whose callback uses these members, so they are built before
    // it and destroyed after it.
    bool writable = true;
    std::vector<json> sent, notes;
    rpc::Dispatcher rpc;
};

TEST_F(DispatcherTest, AnswersEachKindOfMessage) {
    struct Case {
        const char* body;
        json expected;  // the whole answer, or null for none
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"echo","params":[7]})", {{"jsonrpc", "2.0"}, {"id", 1}, {"result", {7}}}},
        {R"({"jsonrpc":"2.0","id":"a","method":"echo"})", {{"jsonrpc", "2.0"}, {"id", "a"}, {"result", json::object()}}},
        {R"({"jsonrpc":"2.0","id":2,"method":"fails"})",
         {{"jsonrpc", "2.0"}, {"id", 2}, {"error", {{"code", -32803}, {"message", "no"}}}}},
        {R"({"jsonrpc":"2.0","id":3,"method":"nope"})",
         {{"jsonrpc", "2.0"}, {"id", 3}, {"error", {{"code", -32601}, {"message", "unknown method nope"}}}}},
        {R"({"jsonrpc":"2.0","id":4,"method":"field","params":{"x":"s"}})", nullptr},  // code checked below
        {R"({"jsonrpc":"2.0","method":"nope"})", nullptr},
        {R"({"jsonrpc":"2.0","id":9,"result":1})", nullptr},  // a response to us: ignored
        {R"({"id":5,"method":"echo"})",
         {{"jsonrpc", "2.0"}, {"id", 5}, {"error", {{"code", -32600}, {"message", "not a JSON-RPC 2.0 request"}}}}},
        {R"({"jsonrpc":"2.0","id":{},"method":"echo"})",
         {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32600}, {"message", "bad id"}}}}},
        {"{\"jsonrpc\"", {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "malformed JSON"}}}}},
    };
    for (const Case& c : cases) {
        json got = answer(c.body);
        // This case is told by its body: its expected value is null, which would otherwise mean
        // that no answer may come.
        if (std::string(c.body).find("\"field\"") != std::string::npos) {
            EXPECT_EQ(got["error"]["code"], -32602) << c.body << " -> " << got;
            const std::string message = got["error"]["message"];
            // rfind from position 0 tests for a prefix. The rest of the text comes from the JSON
            // library and is not pinned down, except that the library's "[json." tag must not
            // appear.
            EXPECT_EQ(message.rfind("invalid params of field: ", 0), 0u) << message;
            EXPECT_EQ(message.find("[json."), std::string::npos) << message;
        } else if (c.expected.is_null()) {
            EXPECT_TRUE(sent.empty()) << c.body << " -> " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.body;
        }
    }
}

TEST_F(DispatcherTest, NotificationsReachTheirHandlerAndTheGateDecides) {
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","method":"note","params":{"a":1}})"), json("answers: 0"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], json({{"a", 1}}));
    // The gate lets a method through with nullopt and refuses it with an error. A refused
    // notification has no id to answer, so it is dropped silently and notes keeps its size.
    rpc.setGate([](const std::string& method, bool) -> std::optional<rpc::Error> {
        if (method == "echo") return std::nullopt;
        return rpc::Error{rpc::ServerNotInitialized, "later"};
    });
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","method":"note"})"), json("answers: 0"));
    EXPECT_EQ(notes.size(), 1u);
    // The handler itself would answer -32803, so -32002 shows that the gate was asked first.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"fails"})")["error"]["code"], -32002);
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"echo","params":2})")["result"], 2);
}

TEST_F(DispatcherTest, AFailedWriteMeansTheClientIsGone) {
    EXPECT_FALSE(rpc.clientGone());
    writable = false;
    // The return value is of no interest here; the call only makes the dispatcher meet a failing
    // write.
    answer(R"({"jsonrpc":"2.0","id":1,"method":"echo"})");
    EXPECT_TRUE(rpc.clientGone());
    // Nothing more is written once it is gone.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"echo"})"), json("answers: 0"));
}

TEST_F(DispatcherTest, TextsThatAreNotUtf8StillGoOut) {
    // The literal is split because \xff followed directly by b would be read as one longer hex
    // escape. The byte FF never occurs in UTF-8, so it must go out as U+FFFD, the bytes EF BF BD.
    rpc.onRequest("bytes", [](const json&) { return json(std::string("a\xff" "b")); });
    json got = answer(R"({"jsonrpc":"2.0","id":1,"method":"bytes"})");
    EXPECT_EQ(got["result"], "a\xEF\xBF\xBD" "b");
}

}  // namespace
