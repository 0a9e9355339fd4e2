// Fuzz target: arbitrary bytes as what a client sends, through the frame reader, the JSON
// reader and the server's handlers (initialized on no library).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/messages.h"
#include "lsp/jsonrpc.h"
#include "lsp/libraries.h"
#include "lsp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t written = 0;
    SilentSink unlogged;
    LibraryStore store(unlogged);
    rpc::Dispatcher rpc([&](const std::string& frame) {
        written += frame.size();
        return true;
    });
    LspServer server(rpc, store);
    // Initialized by the harness with no workspace, so that no input can make the server
    // enter a directory or open a library of this machine.
    rpc.handleMessage({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", {{"capabilities", {}}}}});
    // The first byte chooses how the rest arrives: in pieces of 1 to 256 bytes.
    const std::size_t step = static_cast<std::size_t>(data[0]) + 1;
    rpc::FrameReader reader(1u << 16);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    for (std::size_t at = 0; at < size - 1 && !server.exited(); at += step) {
        reader.feed(bytes + at, std::min(step, size - 1 - at));
        while (auto frame = reader.next()) rpc.handle(*frame);
        server.flushLog();
    }
    return 0;
}
