// JSON-RPC 2.0 over Content-Length framing: the frame reader, the writer and the dispatcher.
// Nothing here knows what the methods mean.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace rpc {

using json = nlohmann::json;

// Error codes of JSON-RPC 2.0 and the two the protocol adds.
enum ErrorCode : int {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    ServerNotInitialized = -32002,
    RequestFailed = -32803,
};

// A handler's failure, answered as the error of its request.
struct Error {
    int code;
    std::string message;
};

// One frame as it arrives:
//   Content-Length: 52\r\n
//   Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n   (optional, ignored)
//   \r\n
//   {"jsonrpc":"2.0","id":1,"method":"shutdown"}...
struct Frame {
    enum Kind {
        message,    // body holds the content
        tooLarge,   // Content-Length above the limit; the content was skipped unread
        badHeader,  // a header block without a usable Content-Length; skipped
    } kind = message;
    std::string body;
};

// Takes bytes as they come and cuts them into frames. Memory stays bounded: an oversized
// content is counted off, never held, and so is an overlong header line. After a header
// block without a usable length, the content that followed it (of no known length) is passed
// over up to the next line "Content-Length: N", where the next frame begins.
class FrameReader {
public:
    explicit FrameReader(std::size_t maxContent) : maxContent_(maxContent) {}
    void feed(const char* bytes, std::size_t count);
    // The next complete frame, in order of arrival.
    std::optional<Frame> next();
    // Bytes of an unfinished frame are held (the client went away in the middle of one).
    bool midFrame() const {
        return state_ == State::resync ? !line_.empty() : state_ != State::header || !line_.empty() || sawHeader_;
    }

    static constexpr std::size_t maxHeaderLine = 1024;

private:
    enum class State { header, content, skip, resync };
    void endHeaderLine();
    void endHeaderBlock();
    void resyncWith(char c);

    std::size_t maxContent_;
    State state_ = State::header;
    std::string line_;                 // header line so far; in resync, what may begin one
    bool lineTooLong_ = false;
    bool sawHeader_ = false;           // a header line of this block was read
    std::optional<std::size_t> length_;
    bool lengthBad_ = false;
    std::size_t remaining_ = 0;        // content bytes still to take or skip
    std::string content_;
    std::deque<Frame> ready_;
};

// The frame of one message: header and content.
std::string frameOf(const std::string& content);

// Where frames go; false once the other side is gone.
using Writer = std::function<bool(const std::string& frame)>;

// Calls the handlers of the methods and answers requests; keeps no protocol state of its
// own beyond the gate.
class Dispatcher {
public:
    using RequestHandler = std::function<json(const json& params)>;      // may throw Error
    using NotificationHandler = std::function<void(const json& params)>;
    // Asked before every message with a method: an error to answer a request with (a
    // notification is then dropped), or nothing to let it through.
    using Gate = std::function<std::optional<Error>(const std::string& method, bool isRequest)>;

    explicit Dispatcher(Writer writer) : writer_(std::move(writer)) {}

    void onRequest(const std::string& method, RequestHandler handler) { requests_[method] = std::move(handler); }
    void onNotification(const std::string& method, NotificationHandler handler) {
        notifications_[method] = std::move(handler);
    }
    void setGate(Gate gate) { gate_ = std::move(gate); }

    // One frame from the reader: parsed, checked and dispatched; errors are answered.
    void handle(const Frame& frame);
    void handleMessage(const json& message);
    // A notification of our own to the client.
    void notify(const std::string& method, json params);
    bool clientGone() const { return gone_; }

private:
    void send(const json& message);
    void answerError(const json& id, int code, const std::string& message);

    Writer writer_;
    Gate gate_;
    std::map<std::string, RequestHandler> requests_;
    std::map<std::string, NotificationHandler> notifications_;
    bool gone_ = false;
};

}  // namespace rpc
