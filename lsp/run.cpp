// The two ways vxlsp runs: the server on standard input and output, and the check.
#include <cstdio>
#include <vector>

#include "common/messages.h"
#include "common/texts.h"
#include "engine/library.h"
#include "lsp/check.h"
#include "lsp/server.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "platform/files/doshandle.h"
#include "platform/host/filelock.h"

int runServer(const std::vector<std::string>& names, std::size_t maxMessage) {
    ignoreWriteSignals();
    // A server stays open for long: it locks its libraries only to read them and to write
    // them back, so that builds beside it never wait for it; and it never waits for them, so
    // that it always answers.
    setLockWaiting(false);
    // Reports that the server does not log (before it and at the end) go nowhere.
    SilentSink unlogged;
    unlogged.nameForm = NameForm::host;
    LibraryStore store(unlogged, LockHolding::writeBackAtClose, true);
    store.addNames(names);
    rpc::Dispatcher rpc([](const std::string& frame) {
        return dosWrite(1, frame.data(), static_cast<unsigned>(frame.size())) == static_cast<int>(frame.size());
    });
    LspServer server(rpc, store);
    rpc::FrameReader reader(maxMessage);
    std::vector<char> buffer(65536);
    while (!server.exited() && !rpc.clientGone()) {
        int n = dosReadRaw(0, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n <= 0) break;  // the client is gone
        reader.feed(buffer.data(), static_cast<std::size_t>(n));
        while (auto frame = reader.next()) {
            store.use([&] { rpc.handle(*frame); });
            server.flushLog();
            if (server.exited() || rpc.clientGone()) break;
        }
    }
    // A build beside the server ends soon, a stopped one never: a second at most.
    store.setMessages(unlogged);
    store.close(1000);
    return server.exitStatus();
}

int runCheck(const std::vector<std::string>& names) {
    ConsoleSink sink;
    int status = 0;
    {
        LibraryStore store(sink);
        store.addNames(names);
        if (!store.open() || store.libraryCount() == 0) status = 2;
        if (names.empty()) sink.putLine(localText("Нет справочников"_866));  // none was named
        checkLibraries(store.set(), [&](const CheckedSource& source) {
            if (!source.readable) {
                reportError(sink, ErrNotFound, source.name.c_str());
                if (status == 0) status = 1;
                return;
            }
            for (const Finding& f : source.findings) {
                std::string line = source.hostPath + ":" + std::to_string(f.line + 1) + ":" +
                                   std::to_string(f.column + 1) + ": " + f.message;
                sink.putLine(line.c_str());
            }
            if (!source.findings.empty() && status == 0) status = 1;
        });
    }
    sink.show();
    return status;
}
