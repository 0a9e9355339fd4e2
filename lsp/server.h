// The language server: the protocol's methods over the libraries and the editor's live texts.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "common/messages.h"
#include "lsp/document.h"
#include "lsp/jsonrpc.h"
#include "lsp/libraries.h"

// What the engine reports while the server works; sent to the client as log messages.
class LogSink : public MessageSink {
public:
    int putLine(const char* text) override;
    int putEntry(const KeywordEntry& entry) override;
    int show() override { return 1; }
    std::vector<std::string> lines;
};

class LspServer {
public:
    // The store's reports are logged while the server lives.
    LspServer(rpc::Dispatcher& rpc, LibraryStore& store);
    ~LspServer();
    LspServer(const LspServer&) = delete;
    LspServer& operator=(const LspServer&) = delete;
    // Sends what the engine reported since the last call.
    void flushLog();
    bool exited() const { return exited_; }
    // The process status after the client went away or said exit: 0 only after shutdown.
    int exitStatus() const { return exited_ && shutdown_ ? 0 : 1; }

    // Found by the word rule at a position of a document; empty when there is none. range,
    // when given, receives the word's range on its line.
    std::string wordAt(const std::string& uri, const rpc::json& position, rpc::json* range = nullptr) const;

private:
    std::optional<rpc::Error> admit(const std::string& method, bool isRequest);
    rpc::json initialize(const rpc::json& params);
    rpc::json hover(const rpc::json& params);
    rpc::json definition(const rpc::json& params);
    rpc::json workspaceSymbol(const rpc::json& params);
    rpc::json completion(const rpc::json& params);
    rpc::json resolve(const rpc::json& params);
    void didOpen(const rpc::json& params);
    void didChange(const rpc::json& params);
    void didClose(const rpc::json& params);
    void didSave(const rpc::json& params);
    void watchedFilesChanged(const rpc::json& params);

    // The text of a document: the live one, else the file's.
    std::string textOf(const std::string& uri) const;
    rpc::json describe(const std::string& word, bool markdown);
    // A location of a declaration, or null.
    rpc::json locationOf(const KeywordEntry& entry);
    void publishDiagnostics(const std::string& uri);
    void publishAll();

    rpc::Dispatcher& rpc_;
    LibraryStore& store_;
    MessageSink& unlogged_;  // where the store reported before
    LogSink log_;
    Documents documents_;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    bool hoverMarkdown_ = false;
    bool completionMarkdown_ = false;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exited_ = false;
    std::set<std::string> diagnosed_;  // documents that have diagnostics on the client
};

// Serves on standard input and output until exit or until the client goes; the status.
int runServer(const std::vector<std::string>& names, std::size_t maxMessage);
// Prints the findings of every source of the libraries; 1 when there is any.
int runCheck(const std::vector<std::string>& names);
