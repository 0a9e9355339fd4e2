// Programs in a real terminal, driven through a tmux server of the test's own.
#include "support/tmux.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/shell.h"

namespace vxtest {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline: a condition that came true during the final sleep still
    // counts, and even a zero deadline tests it once.
    return done();
}

// Returns only what the command printed; its exit status is dropped, so callers that need success
// or failure use succeeds instead.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

std::string testTool(const std::string& name) { return std::string(VX_TEST_TOOLS_DIR) + "/" + name; }

Tmux::Tmux(const std::vector<std::string>& options) {
    std::string config;
    for (const std::string& line : options) config += line + "\n";
    // Written before any tmux command runs, since a server reads its -f file only when it starts.
    dir_.write("tmux.conf", config);
}

Tmux::~Tmux() {
    // Runs before the members are destroyed, so the socket that prefix names is still there to
    // reach the server.
    if (started_) run("kill-server");
}

std::string Tmux::prefix() const {
    // A socket of its own keeps this server apart from one the developer is running, and the -f
    // file replaces the personal configuration.
    return "tmux -S " + shellQuote(dir_.file("socket")) + " -f " + shellQuote(dir_.file("tmux.conf")) + " ";
}

bool Tmux::start(const std::string& command, int columns, int rows, const std::string& directory) {
    // Set before the attempt, so a server left by a failed start is also killed.
    started_ = true;
    std::string args = "new-session -d -s vx -x " + std::to_string(columns) + " -y " + std::to_string(rows);
    if (!directory.empty()) args += " -c " + shellQuote(directory);
    return succeeds(args + " " + shellQuote(command));
}

bool Tmux::window(const std::string& command) { return succeeds("new-window -d -t vx " + shellQuote(command)); }

std::string Tmux::run(const std::string& arguments) { return commandOutput(prefix() + arguments + " 2>/dev/null"); }

bool Tmux::succeeds(const std::string& arguments) {
    return std::system((prefix() + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// The names stay unquoted so that the shell splits them: "Down Enter" sends two keys.
void Tmux::keys(const std::string& names) { run("send-keys -t vx " + names); }

// With -l tmux types the text as characters, so the word "Enter" arrives as five letters and not
// as the key.
void Tmux::literal(const std::string& text) { run("send-keys -t vx -l " + shellQuote(text)); }

std::string Tmux::screen() { return run("capture-pane -p -t vx"); }

// With -e the capture keeps the escape sequences for colours and attributes, so a text searched
// for here must contain them where they fall.
std::string Tmux::attributedScreen() { return run("capture-pane -p -e -t vx"); }

std::string Tmux::line(int row) {
    std::istringstream in(screen());
    std::string l;
    for (int r = 0; std::getline(in, l); ++r)
        if (r == row) return l;
    return "";
}

// Turns the byte offset of the first match into a count of characters by skipping UTF-8
// continuation bytes. In "│ж x" the x is at byte 6 but in column 3. A double-width character
// counts once.
int Tmux::column(int row, const std::string& text) {
    const std::string l = line(row);
    const std::size_t at = l.find(text);
    if (at == std::string::npos) return -1;
    int c = 0;
    for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(l[i]) & 0xC0) != 0x80) ++c;
    return c;
}

std::string Tmux::query(const std::string& format) { return run("display -p -t vx " + shellQuote(format)); }

void Tmux::resize(int columns, int rows) {
    run("resize-window -t vx -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

bool Tmux::setBuffer(const std::string& text) { return succeeds("set-buffer " + shellQuote(text)); }

bool Tmux::setClipboard() { return succeeds("set -g set-clipboard on"); }

bool Tmux::waitFor(const std::string& text) {
    return eventually([&] { return screen().find(text) != std::string::npos; });
}

bool Tmux::waitForAttributed(const std::string& text) {
    return eventually([&] { return attributedScreen().find(text) != std::string::npos; });
}

bool Tmux::waitAt(int row, const std::string& text, int col) {
    // As column gives -1 for a missing text, a col of -1 waits until the text is gone from that
    // row.
    return eventually([&] { return column(row, text) == col; });
}

}  // namespace vxtest
