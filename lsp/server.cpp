// The protocol's methods: initialize, hover, definition, symbols, completion, the document
// notifications and their diagnostics, over the open libraries.
#include "lsp/server.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/charset.h"
#include "common/inputs.h"
#include "common/paths.h"
#include "engine/scanner.h"
#include "engine/search.h"
#include "lsp/check.h"
#include "lsp/marks.h"
#include "lsp/uri.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "platform/files/doshandle.h"

using rpc::json;

namespace {

constexpr int wordLimit = 65;             // a word has at most 64 characters, as in lookups
constexpr std::size_t symbolLimit = 1000;  // workspace symbols answered at most
constexpr std::size_t completionLimit = 100;

std::string utf8Of(const std::string& cp866Text) { return cp866::toUtf8(cp866Text); }

// Units a source line takes up to column of its CP866 form, as an editor holding it as UTF-8
// counts: a line of a UTF-8 source through its own bytes, a CP866 line a character a byte.
long sourceUnits(std::string_view line, std::size_t column, PositionEncoding encoding, bool utf8) {
    if (utf8) return unitsOf(line.substr(0, cp866::textLength(line, column)), encoding);
    column = std::min(column, line.size());
    if (encoding != PositionEncoding::utf8) return static_cast<long>(column);
    long n = 0;
    for (std::size_t i = 0; i < column; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        n += c < 0x80 ? 1 : static_cast<long>(std::strlen(cp866::glyphs[c]));
    }
    return n;
}

// The fence of a Markdown code block: longer than any run of backticks in the text.
std::string fenceFor(const std::string& text) {
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

bool prefersMarkdown(const json& formats) {
    if (!formats.is_array()) return false;
    for (const auto& f : formats) {
        if (f == "markdown") return true;
        if (f == "plaintext") return false;
    }
    return false;
}

json positionJson(long line, long character) { return {{"line", line}, {"character", character}}; }

TextPosition positionOf(const json& p) { return {p.at("line").get<long>(), p.at("character").get<long>()}; }

// A source read once per request, with its line starts.
struct SourceLines {
    std::string bytes;
    std::vector<std::int32_t> starts;  // offset of each line
    bool utf8 = false;                 // the source is UTF-8 text
    bool read(const std::string& host) {
        if (!readWholeFile(dosFormOf(host), bytes)) return false;
        utf8 = cp866::isUtf8Source(bytes);
        starts.assign(1, 0);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') starts.push_back(static_cast<std::int32_t>(i + 1));
        return true;
    }
    long lineOf(std::int32_t offset) const {
        return static_cast<long>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    }
    std::string_view line(long n) const {
        std::size_t start = static_cast<std::size_t>(starts[static_cast<std::size_t>(n)]);
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        if (end > start && bytes[end - 1] == '\r') --end;
        return std::string_view(bytes).substr(start, end - start);
    }
};

// What is wrong with a workspace root the server could not enter.
const char* rootFault(HostPlace place) {
    struct Row {
        HostPlace place;
        const char* text;
    };
    static constexpr Row rows[] = {
        {HostPlace::missing, "does not exist"},
        {HostPlace::symlinkLoop, "is a loop of symbolic links"},
        {HostPlace::notDirectory, "is not a directory"},
        {HostPlace::noAccess, "may not be entered (no permission)"},
    };
    for (const Row& row : rows)
        if (row.place == place) return row.text;
    return "cannot be entered";
}

// Folded by toUpper866, for case-insensitive matches in the keyword order.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toUpper866(c);
    return out;
}

}  // namespace

int LogSink::putLine(const char* text) {
    lines.emplace_back(text);
    return 1;
}

int LogSink::putEntry(const KeywordEntry& entry) {
    lines.push_back(std::string(" ") + entry.text);
    return 1;
}

LspServer::LspServer(rpc::Dispatcher& rpc, LibraryStore& store)
    : rpc_(rpc), store_(store), unlogged_(store.messages()) {
    // An editor shows the server's hover and messages with the names its user knows.
    log_.nameForm = NameForm::host;
    store_.setMessages(log_);
    rpc_.setGate([this](const std::string& method, bool isRequest) { return admit(method, isRequest); });
    auto request = [this](const char* method, json (LspServer::*handler)(const json&)) {
        rpc_.onRequest(method, [this, handler](const json& params) { return (this->*handler)(params); });
    };
    auto notification = [this](const char* method, void (LspServer::*handler)(const json&)) {
        rpc_.onNotification(method, [this, handler](const json& params) { (this->*handler)(params); });
    };
    request("initialize", &LspServer::initialize);
    rpc_.onRequest("shutdown", [this](const json&) {
        shutdown_ = true;
        return json(nullptr);
    });
    rpc_.onNotification("exit", [this](const json&) { exited_ = true; });
    rpc_.onNotification("initialized", [](const json&) {});
    request("textDocument/hover", &LspServer::hover);
    request("textDocument/definition", &LspServer::definition);
    request("workspace/symbol", &LspServer::workspaceSymbol);
    request("textDocument/completion", &LspServer::completion);
    request("completionItem/resolve", &LspServer::resolve);
    notification("textDocument/didOpen", &LspServer::didOpen);
    notification("textDocument/didChange", &LspServer::didChange);
    notification("textDocument/didClose", &LspServer::didClose);
    notification("textDocument/didSave", &LspServer::didSave);
    notification("workspace/didChangeWatchedFiles", &LspServer::watchedFilesChanged);
}

LspServer::~LspServer() { store_.setMessages(unlogged_); }

std::optional<rpc::Error> LspServer::admit(const std::string& method, bool isRequest) {
    if (method == "exit") return std::nullopt;
    if (shutdown_) return rpc::Error{rpc::InvalidRequest, "shut down"};
    if (!initialized_ && method != "initialize") return rpc::Error{rpc::ServerNotInitialized, "not initialized"};
    if (initialized_ && method == "initialize") return rpc::Error{rpc::InvalidRequest, "already initialized"};
    return std::nullopt;
}

void LspServer::flushLog() {
    if (log_.lines.empty()) return;
    std::string text;
    bool error = false;
    for (const auto& line : log_.lines) {
        if (line == "********************") error = true;
        if (!text.empty()) text += '\n';
        text += line;
    }
    log_.lines.clear();
    if (!initialized_) return;  // before initialize nothing may be sent
    rpc_.notify("window/logMessage", {{"type", error ? 1 : 3}, {"message", utf8Of(text)}});
}

json LspServer::initialize(const json& params) {
    const json& caps = params.value("capabilities", json::object());
    json general = caps.value("general", json::object());
    for (const auto& e : general.value("positionEncodings", json::array()))
        if (e == "utf-8") encoding_ = PositionEncoding::utf8;
    json textCaps = caps.value("textDocument", json::object());
    hoverMarkdown_ = prefersMarkdown(textCaps.value("hover", json::object()).value("contentFormat", json()));
    completionMarkdown_ = prefersMarkdown(textCaps.value("completion", json::object())
                                              .value("completionItem", json::object())
                                              .value("documentationFormat", json()));
    std::string root;
    const json folders = params.value("workspaceFolders", json());
    if (params.contains("rootUri") && params["rootUri"].is_string()) root = pathOfUri(params["rootUri"]);
    else if (folders.is_array() && !folders.empty()) root = pathOfUri(folders[0].at("uri"));
    else if (params.contains("rootPath") && params["rootPath"].is_string()) root = params["rootPath"];
    // Relative library names are the workspace's.
    if (!root.empty() && !changeDirectory(dosFormOf(root).c_str()))
        log_.putLine(("The workspace root " + cp866::fromUtf8(root) + " " + rootFault(hostPlace(root.c_str())) +
                      "; relative library names are taken from " + shownName(log_, currentDirectory()))
                         .c_str());
    json options = params.value("initializationOptions", json::object());
    if (options.is_object() && options.contains("libraries")) {
        std::vector<std::string> names;
        for (const auto& n : options["libraries"]) names.push_back(n.get<std::string>());
        store_.addNames(names);
    }
    store_.open();
    initialized_ = true;
    return {
        {"capabilities",
         {{"positionEncoding", encodingName(encoding_)},
          {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
          {"hoverProvider", true},
          {"definitionProvider", true},
          {"workspaceSymbolProvider", true},
          {"completionProvider", {{"resolveProvider", true}}}}},
        {"serverInfo", {{"name", "vxlsp"}, {"version", "1.04"}}},
    };
}

std::string LspServer::textOf(const std::string& uri) const {
    if (const Document* doc = documents_.find(uri)) return doc->text;
    std::string bytes;
    std::string host = pathOfUri(uri);
    if (host.empty() || !readWholeFile(dosFormOf(host), bytes)) return {};
    // A CP866 source as an editor that holds it as UTF-8 has it.
    return cp866::isUtf8Source(bytes) ? bytes : cp866::toUtf8Text(bytes);
}

std::string LspServer::wordAt(const std::string& uri, const json& position, json* range) const {
    const std::string text = textOf(uri);
    const TextPosition at = positionOf(position);
    std::size_t offset = offsetAt(text, at, encoding_), start = 0;
    std::string_view line = lineAround(text, offset, start);
    // The word rule runs on the line's CP866 form, with the nearest forms the sources get.
    const std::string line866 = cp866::fromUtf8Text(line);
    const auto column = static_cast<long>(cp866::formOffset(line, offset - start));
    char word[wordLimit];
    int n = extractWord(line866.c_str(), static_cast<int>(column), word, wordLimit, defaultWordDelimiters);
    if (n <= 0 || n >= wordLimit) return {};
    if (range) {
        // The occurrence nearest the position is the one the rule took.
        std::size_t best = std::string::npos, distance = std::string::npos;
        for (std::size_t p = line866.find(word); p != std::string::npos; p = line866.find(word, p + 1)) {
            std::size_t d = p > static_cast<std::size_t>(column) ? p - column : column - p;
            if (d < distance) {
                best = p;
                distance = d;
            }
        }
        if (best != std::string::npos) {
            auto units = [&](std::size_t formLength) {
                return unitsOf(line.substr(0, cp866::textLength(line, formLength)), encoding_);
            };
            *range = {{"start", positionJson(at.line, units(best))},
                      {"end", positionJson(at.line, units(best + std::strlen(word)))}};
        }
    }
    return word;
}

json LspServer::describe(const std::string& word, bool markdown) {
    std::vector<std::string> lines, sourceForms;
    if (!store_.describe(word, lines, &sourceForms)) return nullptr;
    // The banner is shown as printed; in the text that follows it references are shown as
    // the viewer shows them, without their marks.
    const std::string banner = "▄▄▄ "_866 + word + " ▄▄▄"_866;
    auto after = std::find(lines.begin(), lines.end(), banner);
    std::size_t first = after == lines.end() ? 0 : static_cast<std::size_t>(after - lines.begin()) + 1;
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        // A line of UTF-8 text is given with its own bytes, its control characters shown as
        // the glyphs a CP866 line gets; its marks are ASCII.
        const std::string own = sourceForms[i].empty() ? utf8Of(lines[i]) : cp866::terminalForm(sourceForms[i]);
        text += i >= first ? parseMarks(own).shown : own;
    }
    if (!markdown) return {{"kind", "plaintext"}, {"value", text}};
    std::string fence = fenceFor(text);
    return {{"kind", "markdown"}, {"value", fence + "text\n" + text + "\n" + fence}};
}

json LspServer::hover(const json& params) {
    json range;
    std::string word = wordAt(params.at("textDocument").at("uri"), params.at("position"), &range);
    json contents = word.empty() ? json(nullptr) : describe(word, hoverMarkdown_);
    if (contents.is_null()) return nullptr;
    json result = {{"contents", contents}};
    if (!range.is_null()) result["range"] = range;
    return result;
}

json LspServer::locationOf(const KeywordEntry& entry) {
    Declaration where;
    SourceLines source;
    if (!store_.declaration(entry, where) || !source.read(where.hostPath)) return nullptr;
    long line = source.lineOf(where.position);
    std::string_view text = source.line(line);
    // The keywords of a line of a UTF-8 source are those of its CP866 form, as the scan took them.
    const std::string copy = source.utf8 ? cp866::fromUtf8Text(text) : std::string(text);
    const char* at = nullptr;
    DeclaredKeyword found;
    std::size_t column = 0, length = 0;
    Library* library = store_.set().libraryByNumber(entry.libraryNumber);
    while (library && nextDeclaredKeyword(library->header.spec, copy.c_str(), at, found)) {
        if (where.keyword == std::string(found.text, found.length)) {
            column = static_cast<std::size_t>(found.text - copy.c_str());
            length = found.length;
            break;
        }
    }
    return {{"uri", uriOfPath(where.hostPath)},
            {"range",
             {{"start", positionJson(line, sourceUnits(text, column, encoding_, source.utf8))},
              {"end", positionJson(line, sourceUnits(text, column + length, encoding_, source.utf8))}}}};
}

json LspServer::definition(const json& params) {
    std::string word = wordAt(params.at("textDocument").at("uri"), params.at("position"));
    KeywordEntry* entry = word.empty() ? nullptr : store_.find(word);
    return entry ? locationOf(*entry) : json(nullptr);
}

namespace {

// The keywords whose description alone holds the typed text, at most limit.
std::vector<KeywordCopy> describedOnly(LibraryStore& store, const std::string& typed, std::size_t limit) {
    SearchPattern pattern;
    SearchOptions options;
    options.pattern = typed;
    if (!pattern.compile(options)) return {};
    return store.describedBy(pattern, limit);
}

}  // namespace

json LspServer::workspaceSymbol(const json& params) {
    const std::string typed = params.value("query", std::string());
    const std::string query = folded(cp866::fromUtf8(typed));
    // A query of three characters or more also finds the descriptions that hold it. The
    // search comes first: the rescan of a changed source that it makes frees entries.
    std::vector<KeywordCopy> described;
    if (query.size() > 2) described = describedOnly(store_, typed, symbolLimit);
    // Those that begin with the query, then those that hold it further on.
    auto found = store_.select(
        [&](const char* text) {
            const std::size_t at = folded(text).find(query);
            return at == 0 ? 0 : at != std::string::npos ? 1 : -1;
        },
        2, symbolLimit);
    std::vector<KeywordEntry*> prefixed;
    for (const auto& category : found)
        for (const KeywordCopy& entry : category) prefixed.push_back(entry.get());
    // After the names: the keywords whose description alone holds the query.
    for (const KeywordCopy& entry : described) prefixed.push_back(entry.get());
    if (prefixed.size() > symbolLimit) prefixed.resize(symbolLimit);
    std::vector<Declaration> places(prefixed.size());
    std::vector<bool> declared(prefixed.size());
    std::map<std::string, std::vector<std::size_t>> bySource;
    for (std::size_t i = 0; i < prefixed.size(); ++i) {
        declared[i] = store_.declaration(*prefixed[i], places[i]);
        if (declared[i]) bySource[places[i].hostPath].push_back(i);
    }
    // Each source is read once for the lines of all its keywords, and let go before the next.
    std::vector<long> lines(prefixed.size(), 0);
    for (const auto& [host, at] : bySource) {
        SourceLines source;
        if (!source.read(host)) source.starts.assign(1, 0);
        for (std::size_t i : at) lines[i] = source.lineOf(places[i].position);
    }
    json out = json::array();
    for (std::size_t i = 0; i < prefixed.size(); ++i) {
        if (!declared[i]) continue;
        const KeywordEntry* entry = prefixed[i];
        const Declaration& where = places[i];
        const long line = lines[i];
        out.push_back({{"name", utf8Of(entry->text)},
                       {"kind", 20},  // Key
                       {"containerName", utf8Of(baseName(where.library.c_str()))},
                       {"location",
                        {{"uri", uriOfPath(where.hostPath)},
                         {"range", {{"start", positionJson(line, 0)}, {"end", positionJson(line, 0)}}}}}});
    }
    return out;
}

json LspServer::completion(const json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    const std::string text = textOf(uri);
    std::size_t offset = offsetAt(text, positionOf(params.at("position")), encoding_), start = 0;
    std::string_view line = lineAround(text, offset, start);
    std::string before = cp866::fromUtf8Text(line.substr(0, offset - start));
    std::size_t from = before.size();
    while (from > 0 && !isWordDelimiter(before[from - 1], defaultWordDelimiters)) --from;
    const std::string prefix = folded(before.substr(from));
    // The keywords are in folded order: those that begin with the prefix lie together.
    json items = json::array();
    bool more = false;
    std::string last;
    store_.walk(prefix, [&](const KeywordEntry& entry) {
        if (folded(entry.text).compare(0, prefix.size(), prefix) != 0) return false;
        if (entry.text == last) return true;  // one item for a keyword of several sources
        if (items.size() == completionLimit) {
            more = true;
            return false;
        }
        last = entry.text;
        json item = {{"label", utf8Of(entry.text)}, {"kind", 14}, {"data", {{"word", utf8Of(entry.text)}}}};
        std::string detail = store_.firstLine(entry);
        if (!detail.empty()) item["detail"] = detail;
        items.push_back(item);
        return true;
    });
    return {{"isIncomplete", more}, {"items", items}};
}

json LspServer::resolve(const json& params) {
    json item = params;
    std::string word = cp866::fromUtf8(params.at("data").at("word").get<std::string>());
    json doc = describe(word, completionMarkdown_);
    if (!doc.is_null()) item["documentation"] = doc;
    return item;
}

void LspServer::didOpen(const json& params) {
    const json& doc = params.at("textDocument");
    const std::string uri = doc.at("uri");
    documents_.open(uri, doc.at("text"), doc.value("version", 0L));
    publishDiagnostics(uri);
}

void LspServer::didChange(const json& params) {
    const json& doc = params.at("textDocument");
    const std::string uri = doc.at("uri");
    long version = doc.value("version", 0L);
    for (const auto& change : params.at("contentChanges")) {
        if (change.contains("range")) {
            const json& range = change.at("range");
            documents_.edit(uri, positionOf(range.at("start")), positionOf(range.at("end")),
                            change.at("text").get<std::string>(), encoding_);
        } else {
            documents_.replace(uri, change.at("text"), version);
        }
    }
}

void LspServer::didClose(const json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    documents_.close(uri);
    if (diagnosed_.erase(uri))
        rpc_.notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

void LspServer::didSave(const json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    std::string host = pathOfUri(uri);
    // The saved source is rescanned and its library saved, as a lookup would do; the
    // other sources may refer to what it declares.
    if (!host.empty() && store_.rescan(dosFormOf(host))) publishAll();
    else publishDiagnostics(uri);
}

void LspServer::watchedFilesChanged(const json& params) {
    bool any = false;
    for (const auto& change : params.at("changes")) {
        std::string host = pathOfUri(change.at("uri"));
        if (!host.empty() && store_.rescan(dosFormOf(host))) any = true;
    }
    if (any) publishAll();
}

void LspServer::publishAll() {
    std::vector<std::string> uris;
    for (const auto& uri : diagnosed_) uris.push_back(uri);
    for (const auto& uri : uris) publishDiagnostics(uri);
}

void LspServer::publishDiagnostics(const std::string& uri) {
    const Document* doc = documents_.find(uri);
    std::string host = pathOfUri(uri);
    int index = 0;
    Library* library = doc && !host.empty() ? store_.owner(dosFormOf(host), index) : nullptr;
    if (!library) {
        if (diagnosed_.erase(uri))
            rpc_.notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
        return;
    }
    const std::string& text = doc->text;
    auto findings = checkSource(text, library->header.spec,
                                [this](const std::string& word) { return store_.isKeyword(word); });
    json diagnostics = json::array();
    for (const Finding& f : findings) {
        // The column is a byte of the line; the range covers the character there.
        const std::string_view t(text);
        const std::size_t lineStart = offsetAt(t, {f.line, 0}, encoding_);
        const std::size_t at = lineStart + static_cast<std::size_t>(f.column);
        const std::size_t length = offsetAt(t.substr(at), {0, 1}, PositionEncoding::utf32);
        const long start = unitsOf(t.substr(lineStart, at - lineStart), encoding_);
        diagnostics.push_back(
            {{"range",
              {{"start", positionJson(f.line, start)},
               {"end", positionJson(f.line, start + unitsOf(t.substr(at, length), encoding_))}}},
             {"severity", static_cast<int>(f.severity)},
             {"source", "vxlsp"},
             {"message", utf8Of(f.message)}});
    }
    diagnosed_.insert(uri);
    rpc_.notify("textDocument/publishDiagnostics",
                {{"uri", uri}, {"version", doc->version}, {"diagnostics", diagnostics}});
}
