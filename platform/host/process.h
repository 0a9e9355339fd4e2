// What a Unix command line needs of its host beside files: terminals, the environment, the
// working directory, other programs run and waited for, a pager on standard output, and
// writes that tell a closed pipe from a failure.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Whether the descriptor is a terminal.
bool isTerminal(int fd);
// Columns of the terminal on fd, 0 when it is none.
int terminalColumns(int fd);

// The value of an environment variable; empty when unset (set tells the two apart).
std::string environmentValue(const char* name, bool* set = nullptr);

// The working directory as the host spells it; empty when it cannot be had.
std::string workingDirectory();
// The directory of the running program itself; empty when unknown.
std::string programDirectory();

// Runs argv[0] (searched in PATH), standard streams shared, and waits: its exit status,
// 127 when it could not be started, 128 + the signal that ended it.
int runProgram(const std::vector<std::string>& argv);
// Runs "sh -c COMMAND sh ARGS..." the same way: what a user's $EDITOR or $PAGER is run with.
int runShellCommand(const std::string& command, const std::vector<std::string>& args);
// Replaces the process with argv[0] (searched in PATH); returns only when that failed.
void replaceProcess(const std::vector<std::string>& argv);

// A pager between the program and the terminal: start runs "sh -c COMMAND" with its input a
// pipe that becomes standard output; finish closes it and waits for the pager.
class PagerProcess {
public:
    PagerProcess() = default;
    ~PagerProcess() { finish(); }
    PagerProcess(const PagerProcess&) = delete;
    PagerProcess& operator=(const PagerProcess&) = delete;
    // environment: NAME=VALUE words added for the pager (LESS, when the user set none).
    bool start(const std::string& command, const std::vector<std::string>& environment);
    void finish();

private:
    int pid_ = -1;
};

// How a write ended.
enum class WriteEnd { done, brokenPipe, failed };
// Writes every byte to fd; on failure why holds the host's words for it.
WriteEnd writeBytes(int fd, const char* bytes, std::size_t length, std::string* why = nullptr);
// Every byte of standard input; false on a read error.
bool readStandardInput(std::string& bytes);
