// vxlsp over pipes, and library fixtures.
#include "lsp/lsp_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/text/cp866.h"
#include "support/files.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace lsptest {

namespace {

using Clock = std::chrono::steady_clock;

// The server runs as a child process on two pipes and is driven with framed JSON messages; other
// programs run to their end through the shell in a workspace directory. Bytes from the child
// gather in one buffer, from which whole messages are cut. A message that is not the one waited
// for is set aside and looked at first by later calls, so answers and notifications may be awaited
// in another order than they arrive. Time limits become deadlines, so several short reads cannot
// add up to a longer wait.
int msLeft(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // Never negative, since poll takes a negative timeout as waiting without end.
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// The length counts bytes, not characters: a content of "ж" in UTF-8 has length 2.
std::string frame(const std::string& content) {
    return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
}

LspProcess::LspProcess(const std::string& cwd, const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv{VXLSP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        int err = open((cwd + "/.vxlsp-stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        // Runs after the dup2 calls, which keep the needed ends as 0 and 1. If the child kept the
        // writing end of its own input, it would never see end of file when the test closes that
        // input.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        // No controlling terminal: no bell reaches the terminal the tests run in.
        setsid();
        // _exit leaves out the exit handlers and buffered output copied from the test process. 126
        // and 127 then appear as the status from wait().
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    // The parent gives up the child's ends; holding fromChild[1] open would keep reads from ever
    // reaching end of file.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

LspProcess::~LspProcess() {
    // Both pipes close before the wait: the server sees its input end, and one blocked on a full
    // output pipe is released. After five seconds it is killed, and the second waitpid collects
    // it.
    closeInput();
    closeOutput();
    if (wait(5000) < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool LspProcess::sendBytes(const std::string& bytes) {
    // A server that stopped reading must not block the test: SIGPIPE becomes EPIPE.
    signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (in_ >= 0 && done < bytes.size()) {
        // write may take only part of the bytes; the loop goes on from where it stopped.
        ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return in_ >= 0;
}

// Does not wait: the returned id is what response() needs to find the answer.
int LspProcess::request(const std::string& method, const json& params) {
    int id = nextId_++;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    return id;
}

void LspProcess::notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// False stands for a timeout, an error and end of file alike, so callers stop reading in each
// case.
bool LspProcess::fill(int timeoutMs) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

json LspProcess::receive(int timeoutMs) {
    if (!kept_.empty()) {
        json m = kept_.front();
        kept_.erase(kept_.begin());
        return m;
    }
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::size_t end = buffer_.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t at = buffer_.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". For a content of {} the header ends at 17,
            // the digits are the one character at 16, and the frame is complete at 17 + 4 + 2 = 23
            // bytes.
            std::size_t length = std::stoul(buffer_.substr(at + 16, end - at - 16));
            if (buffer_.size() >= end + 4 + length) {
                json m = json::parse(buffer_.substr(end + 4, length));
                buffer_.erase(0, end + 4 + length);
                return m;
            }
        }
        // With no time left this still picks up bytes already waiting. A partial frame stays in
        // buffer_ for the next call.
        if (!fill(msLeft(until))) return nullptr;
    }
}

json LspProcess::take(const std::function<bool(const json&)>& wanted, int timeoutMs) {
    for (std::size_t i = 0; i < kept_.size(); ++i)
        if (wanted(kept_[i])) {
            json m = kept_[i];
            kept_.erase(kept_.begin() + static_cast<long>(i));
            return m;
        }
    std::vector<json> passed;
    // kept_ must be empty during the loop, or receive() would hand back the same unwanted messages
    // instead of reading. They return to kept_ afterwards in order of arrival.
    passed.swap(kept_);
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    json found;
    for (;;) {
        json m = receive(msLeft(until));
        if (m.is_null()) break;
        if (wanted(m)) {
            found = m;
            break;
        }
        passed.push_back(m);
    }
    kept_ = std::move(passed);
    return found;
}

json LspProcess::response(int id, int timeoutMs) {
    // A request from the server also has an id, possibly the same number, so a message with a
    // method is not taken as the answer.
    return take([id](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); },
                timeoutMs);
}

json LspProcess::notification(const std::string& method, int timeoutMs) {
    return take([&](const json& m) { return m.value("method", "") == method && !m.contains("id"); }, timeoutMs);
}

json LspProcess::initialize(const std::string& rootUri, const json& capabilities, const json& options) {
    json params = {{"processId", nullptr}, {"rootUri", rootUri}, {"capabilities", capabilities}};
    if (!options.is_null()) params["initializationOptions"] = options;
    // The answer is awaited before "initialized" is sent, the order the protocol asks for.
    json answer = response(request("initialize", params));
    notify("initialized");
    return answer.value("result", json());
}

void LspProcess::closeInput() {
    if (in_ >= 0) close(in_);
    // -1 marks the end as closed, so a second call does nothing and cannot close a descriptor
    // number since reused.
    in_ = -1;
}

void LspProcess::closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

int LspProcess::wait(int timeoutMs) {
    // The child can be collected only once, so its status is stored and given again on later
    // calls.
    if (status_ >= 0 || pid_ <= 0) return status_;
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int raw = 0;
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            // Death by a signal is reported as the shell does: signal 9 gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        if (Clock::now() >= until) return -1;
        // Polling the child's end: a short pause between looks, not a wait for readiness.
        poll(nullptr, 0, 5);
    }
}

Workspace::Workspace() : root_(dir_.path().string()) {}

std::string Workspace::uri(const std::string& name) const {
    return "file://" + root_ + (name.empty() ? "" : "/" + name);
}

void Workspace::write(const std::string& name, const std::string& bytes) const { dir_.write(name, bytes); }

std::string Workspace::read(const std::string& name) const { return dir_.read(name); }

std::string Workspace::run(const std::string& program, const std::vector<std::string>& args, int* status) const {
    std::string out = root_ + "/.out";
    // setsid -w detaches the program from the terminal yet waits for it, so the exit status is the
    // program's own.
    std::string cmd = "cd " + vxtest::shellQuote(root_) + " && setsid -w " + vxtest::shellQuote(program);
    for (const auto& a : args) cmd += " " + vxtest::shellQuote(a);
    cmd += " </dev/null >" + vxtest::shellQuote(out) + " 2>&1";
    int raw = std::system(cmd.c_str());
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string bytes = vxtest::readFile(out);
    fs::remove(out);
    return bytes;
}

std::string Workspace::vxbuild(const std::vector<std::string>& args, int* status) const {
    return run(VXBUILD_PATH, args, status);
}

std::string Workspace::check(const std::vector<std::string>& args, int& status) const {
    std::vector<std::string> all{"--check"};
    all.insert(all.end(), args.begin(), args.end());
    return run(VXLSP_PATH, all, &status);
}

std::string readableOutput(const std::string& cp866Bytes) {
    std::string lf;
    // Only a CR directly before an LF is dropped, then one final LF: "a\r\nb\r\n" becomes "a\nb".
    // A lone CR stays.
    for (std::size_t i = 0; i < cp866Bytes.size(); ++i)
        if (!(cp866Bytes[i] == '\r' && i + 1 < cp866Bytes.size() && cp866Bytes[i + 1] == '\n')) lf += cp866Bytes[i];
    if (!lf.empty() && lf.back() == '\n') lf.pop_back();
    return cp866::toUtf8(lf);
}

}  // namespace lsptest

namespace lsptest {

std::string Workspace::hostNamed(std::string text, const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        const std::string from = dos(name), to = host(name);
        // The search resumes after the inserted text; otherwise a host form containing the DOS
        // form would be replaced without end.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace lsptest
