// vxlsp as a process spoken to over its standard input and output, and the fixtures of a
// library built by vxbuild in a fresh directory.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tempdir.h"

namespace lsptest {

using json = nlohmann::json;

// "Content-Length: N\r\n\r\n" and the content.
std::string frame(const std::string& content);

class LspProcess {
public:
    // Starts vxlsp in cwd with the arguments; standard error is kept in a file of the
    // directory the caller names (so that a test can show it on failure).
    LspProcess(const std::string& cwd, const std::vector<std::string>& args = {});
    ~LspProcess();
    LspProcess(const LspProcess&) = delete;
    LspProcess& operator=(const LspProcess&) = delete;

    // Raw bytes to the server; false when the pipe is closed.
    bool sendBytes(const std::string& bytes);
    bool send(const json& message) { return sendBytes(frame(message.dump())); }
    // A request with the next id; returns that id.
    int request(const std::string& method, const json& params = json::object());
    void notify(const std::string& method, const json& params = json::object());
    // The next message from the server; null after timeoutMs without one or at its end.
    json receive(int timeoutMs = 20000);
    // The next message that answers id, or the next notification of method; messages on the
    // way are kept for later receives of other kinds.
    json response(int id, int timeoutMs = 20000);
    json notification(const std::string& method, int timeoutMs = 20000);
    // initialize (with the given capabilities and options) and initialized; the result.
    json initialize(const std::string& rootUri, const json& capabilities = json::object(),
                    const json& options = nullptr);

    int pid() const { return pid_; }
    void closeInput();
    void closeOutput();
    // The exit status once the process ended within timeoutMs: 0..255, 128 + signal when a
    // signal ended it, -1 when it is still running.
    int wait(int timeoutMs = 20000);

private:
    bool fill(int timeoutMs);
    // The first message, kept or arriving, that is wanted; the others stay kept in order.
    json take(const std::function<bool(const json&)>& wanted, int timeoutMs);
    std::vector<json> kept_;
    std::string buffer_;
    int pid_ = -1;
    int in_ = -1;   // to the server's standard input
    int out_ = -1;  // from its standard output
    int status_ = -1;
    int nextId_ = 1;
};

// A directory made by mkdtemp and removed with its contents, with the programs run in it.
class Workspace {
public:
    Workspace();
    const std::string& path() const { return root_; }
    std::string uri(const std::string& name = "") const;
    // The DOS form of a name in the directory, as the engine prints it.
    std::string dos(const std::string& name = "") const { return dir_.dos(name); }
    // The host form of a name in the directory, as the server shows it.
    std::string host(const std::string& name = "") const { return name.empty() ? root_ : root_ + "/" + name; }
    // text with the DOS form of each name (as vxbuild prints it) in its host form.
    std::string hostNamed(std::string text, const std::vector<std::string>& names) const;
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    // Runs vxbuild in the directory with the arguments; its standard output (CP866, CR LF).
    std::string vxbuild(const std::vector<std::string>& args, int* status = nullptr) const;
    // Runs vxlsp --check ...: its output and status.
    std::string check(const std::vector<std::string>& args, int& status) const;
    // Runs a program in the directory, standard input from /dev/null, no controlling
    // terminal; its standard output and error together.
    std::string run(const std::string& program, const std::vector<std::string>& args, int* status) const;

private:
    vxtest::TempDir dir_;
    std::string root_;
};

// CP866 CR LF output as UTF-8 with LF, without the last line end.
std::string readableOutput(const std::string& cp866);

}  // namespace lsptest
