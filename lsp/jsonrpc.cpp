// JSON-RPC 2.0 framing and dispatch.
#include "lsp/jsonrpc.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <utility>

namespace rpc {

namespace {

// Header names are case-insensitive.
bool sameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together, so a mere prefix of the name does not match.
    return i == a.size() && !b[i];
}

std::string trimmed(const std::string& s) {
    std::size_t from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
    return s.substr(from, to - from);
}

// How far text (from the start of a line) can still become a length line: -1 when it
// cannot, 0 while it may, 1 when it is one, line end included. "Content-Length: 52\r\n"
constexpr char lengthName[] = "content-length:";
// Works on incomplete text so that resyncWith can ask after every byte: "Content-Le" gives 0,
// "Content-Length: x" gives -1, and "Content-Length: 52" gives 0 until its LF arrives.
int lengthLineState(const std::string& text) {
    const std::size_t name = sizeof lengthName - 1;
    for (std::size_t i = 0; i < text.size() && i < name; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lengthName[i]) return -1;
    if (text.size() <= name) return 0;
    std::size_t i = name;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == text.size()) return 0;
    // Something other than a digit follows the colon and blanks, so there is no length here.
    if (i == digits) return -1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // The CR is optional: a line ended by LF alone also counts.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i == text.size()) return 0;
    return i + 1 == text.size() && text[i] == '\n' ? 1 : -1;
}

}  // namespace

// Searches for the next length line after a bad header, whose content length is unknown. line_
// holds the longest tail of the input that may still begin one: in "xContent-Length: 5\r\n" the x
// is dropped as soon as it arrives. The loop ends because empty text gives state 0.
void FrameReader::resyncWith(char c) {
    line_ += c;
    int state;
    // Text that cannot begin a length line loses its first byte until what is left may.
    while ((state = lengthLineState(line_)) < 0 || line_.size() > maxHeaderLine) line_.erase(0, 1);
    if (state == 0) return;
    // The LF goes, as endHeaderLine expects a line without it. The state returns to header first,
    // so the rest of the block is read as ordinary header lines.
    line_.pop_back();
    state_ = State::header;
    endHeaderLine();
}

void FrameReader::endHeaderLine() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.empty() && !lineTooLong_) {
        if (sawHeader_) endHeaderBlock();  // blank lines between frames are passed over
        return;
    }
    sawHeader_ = true;
    std::size_t colon = line_.find(':');
    // A bad line only marks the block; the error is raised at the blank line that ends it, so one
    // block gives one badHeader frame.
    if (lineTooLong_ || colon == std::string::npos) {
        lengthBad_ = true;
    } else if (sameName(trimmed(line_.substr(0, colon)), "Content-Length")) {
        std::string value = trimmed(line_.substr(colon + 1));
        std::size_t n = 0;
        // A second Content-Length in the same block finds length_ already set and makes the block
        // bad, even if the values agree.
        bool ok = !value.empty() && !length_;
        for (char c : value) {
            // The bound is tested before multiplying: with n at most (SIZE_MAX - 9) / 10, n * 10 +
            // 9 still fits.
            if (c < '0' || c > '9' || n > (SIZE_MAX - 9) / 10) ok = false;
            else n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        if (ok) length_ = n;
        else lengthBad_ = true;
    }
    line_.clear();
    lineTooLong_ = false;
}

void FrameReader::endHeaderBlock() {
    sawHeader_ = false;
    if (lengthBad_ || !length_) {
        // With no usable length the end of the content cannot be counted off, so reading goes on
        // by searching. line_ is empty here, because only a blank line ends a block.
        ready_.push_back(Frame{Frame::badHeader, {}});
        state_ = State::resync;
    } else if (*length_ > maxContent_) {
        // Counted off as it comes, so the next frame is found again.
        state_ = State::skip;
        remaining_ = *length_;
    } else {
        state_ = State::content;
        remaining_ = *length_;
        content_.clear();
        content_.reserve(remaining_);
        // An empty message is complete already; left in the content state it would wait in feed
        // until another byte came.
        if (remaining_ == 0) {
            state_ = State::header;
            ready_.push_back(Frame{Frame::message, {}});
        }
    }
    // Cleared for all outcomes, or the next block's Content-Length would be taken for a duplicate.
    length_.reset();
    lengthBad_ = false;
}

// Input may be split anywhere, even inside a header line or the content: what is unfinished stays
// in the members until the next call. One call can complete several frames, which queue in ready_
// for next().
void FrameReader::feed(const char* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        if (state_ == State::resync) {
            resyncWith(bytes[i++]);
            continue;
        }
        if (state_ == State::header) {
            char c = bytes[i++];
            if (c == '\n') endHeaderLine();
            else if (line_.size() < maxHeaderLine) line_ += c;
            else lineTooLong_ = true;
            continue;
        }
        // Never takes more than the current frame still needs, so bytes of a following header in
        // the same piece are left for the header state.
        std::size_t take = std::min(remaining_, count - i);
        if (state_ == State::content) content_.append(bytes + i, take);
        i += take;
        remaining_ -= take;
        if (remaining_ == 0) {
            if (state_ == State::content) ready_.push_back(Frame{Frame::message, std::move(content_)});
            else ready_.push_back(Frame{Frame::tooLarge, {}});
            // A moved-from string has an unspecified value, so it is emptied explicitly.
            content_.clear();
            state_ = State::header;
        }
    }
}

std::optional<Frame> FrameReader::next() {
    if (ready_.empty()) return std::nullopt;
    Frame f = std::move(ready_.front());
    ready_.pop_front();
    return f;
}

std::string frameOf(const std::string& content) {
    return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
}

void Dispatcher::send(const json& message) {
    if (gone_) return;
    // Texts from sources may hold bytes that are not UTF-8; they must not stop the answer.
    std::string content = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // The first failed write is remembered, and later messages are dropped before they are
    // serialized.
    if (!writer_(frameOf(content))) gone_ = true;
}

void Dispatcher::answerError(const json& id, int code, const std::string& message) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Dispatcher::notify(const std::string& method, json params) {
    send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Dispatcher::handle(const Frame& frame) {
    switch (frame.kind) {
    // These errors carry a null id, since no request was read from which an id could be taken.
    case Frame::tooLarge: return answerError(nullptr, InvalidRequest, "message too large");
    case Frame::badHeader: return answerError(nullptr, ParseError, "bad header: no Content-Length");
    case Frame::message: break;
    }
    // Parsing with exceptions off gives a discarded value on bad input. The empty body of a
    // zero-length frame ends up here too.
    json message = json::parse(frame.body, nullptr, false);
    if (message.is_discarded()) return answerError(nullptr, ParseError, "malformed JSON");
    handleMessage(message);
}

void Dispatcher::handleMessage(const json& message) {
    if (!message.is_object()) return answerError(nullptr, InvalidRequest, "not a request object");
    auto idAt = message.find("id");
    // Presence of the member, not its value, separates requests from notifications: an explicit
    // null id still gets an answer.
    bool hasId = idAt != message.end();
    json id = hasId ? *idAt : json(nullptr);
    // A fractional id such as 1.5 is refused, and the answer carries null instead of echoing it.
    if (hasId && !id.is_number_integer() && !id.is_string() && !id.is_null())
        return answerError(nullptr, InvalidRequest, "bad id");
    auto methodAt = message.find("method");
    if (methodAt == message.end()) {
        // A response to a request of ours: we send none that wait for one.
        if (hasId && (message.contains("result") || message.contains("error"))) return;
        return answerError(id, InvalidRequest, "no method");
    }
    auto versionAt = message.find("jsonrpc");
    if (!methodAt->is_string() || versionAt == message.end() || *versionAt != "2.0") {
        if (hasId) answerError(id, InvalidRequest, "not a JSON-RPC 2.0 request");
        return;
    }
    const std::string method = methodAt->get<std::string>();
    // Static because params below is a reference and needs an object to refer to when the member
    // is absent.
    static const json noParams = json::object();
    auto paramsAt = message.find("params");
    const json& params = paramsAt == message.end() ? noParams : *paramsAt;
    // The gate runs before the handler lookup, so a refused method gets the gate's error even if
    // it is unknown. A refused notification is dropped silently.
    if (gate_) {
        if (auto refused = gate_(method, hasId)) {
            if (hasId) answerError(id, refused->code, refused->message);
            return;
        }
    }
    try {
        if (!hasId) {
            auto it = notifications_.find(method);
            if (it != notifications_.end()) it->second(params);
            return;  // unknown notifications ($/ ones above all) are dropped
        }
        auto it = requests_.find(method);
        if (it == requests_.end()) return answerError(id, MethodNotFound, "unknown method " + method);
        // The handler finishes before the result is sent, so one that throws has its error as the
        // only response to the request.
        json result = it->second(params);
        send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    } catch (const Error& e) {
        if (hasId) answerError(id, e.code, e.message);
    } catch (const json::exception& e) {
        // Parameters of the wrong shape: a field missing or of another type. The reader's
        // own tag ("[json.exception.type_error.302] ") says nothing to the client.
        std::string what = e.what();
        // rfind with position 0 matches only at the very start, so a message without the tag is
        // left whole.
        if (std::size_t tag = what.find("] "); what.rfind("[json.", 0) == 0 && tag != std::string::npos)
            what.erase(0, tag + 2);
        if (hasId) answerError(id, InvalidParams, "invalid params of " + method + ": " + what);
    } catch (const std::exception& e) {
        if (hasId) answerError(id, InternalError, e.what());
    }
}

}  // namespace rpc
