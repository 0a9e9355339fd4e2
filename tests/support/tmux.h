// Programs in a real terminal: a tmux server of the test's own types the keys and reads the
// screen back. Every wait polls with a generous deadline instead of sleeping a fixed time.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace vxtest {

// Calls done until it holds or the deadline passes; the last answer.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The standard output of a shell command line.
std::string commandOutput(const std::string& command);

// Whether tmux can be run here.
bool haveTmux();

// The path of a test tool program (tests/tools), built before the tests.
std::string testTool(const std::string& name);

// One tmux server with one session, on a socket in a directory of this object alone (so that
// tests and checkouts running at once never meet, and no socket is left behind); the server is
// killed when the object goes. options are configuration lines read at the server's start
// (nothing of the user's own configuration is read).
class Tmux {
public:
    explicit Tmux(const std::vector<std::string>& options = {});
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts the session: one pane of columns x rows running the shell command in directory.
    bool start(const std::string& command, int columns = 80, int rows = 25, const std::string& directory = "");
    // Runs the shell command in a further window, behind the first one.
    bool window(const std::string& command);

    // One tmux command line on this server: its standard output, and whether it succeeded.
    std::string run(const std::string& arguments);
    bool succeeds(const std::string& arguments);

    // Key names as send-keys takes them ("Tab Enter", "C-F5"), and text typed as it is.
    void keys(const std::string& names);
    void literal(const std::string& text);
    // The pane's text, and the same with the escapes of its colours and attributes.
    std::string screen();
    std::string attributedScreen();
    // One row of the screen; the column of text on it (-1 when absent), counting characters.
    std::string line(int row);
    int column(int row, const std::string& text);
    // A format as display-message expands it for the pane ("#{alternate_on}").
    std::string query(const std::string& format);
    void resize(int columns, int rows);
    // The paste buffer, which tmux gives as the clipboard when set-clipboard is on.
    bool setBuffer(const std::string& text);
    bool setClipboard();

    // Polls until the screen holds text, or text stands at the column of a row.
    bool waitFor(const std::string& text);
    bool waitForAttributed(const std::string& text);
    bool waitAt(int row, const std::string& text, int column);

private:
    std::string prefix() const;

    TempDir dir_;  // the socket and the configuration
    bool started_ = false;
};

}  // namespace vxtest
