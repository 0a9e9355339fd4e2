// Running another program and measuring it: for the benchmark, which times our programs
// beside the host's own tools, also on a terminal of their own.
#pragma once
#include <string>
#include <vector>

struct ChildRun {
    int status = -1;      // exit status, or -1 when it could not be run or did not exit
    double seconds = 0;   // wall time from start to end
    long peakKiB = 0;     // largest resident size
};

// Runs argv[0] (searched in PATH) with standard output sent to outPath (created or cut),
// standard input and error to /dev/null, on the given processors only when cpus is not empty.
ChildRun runChild(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null",
                  const std::vector<int>& cpus = {});

// A child on a pseudo-terminal of its own, the benchmark being the terminal: it types into
// it and reads what the child shows.
class TerminalChild {
public:
    TerminalChild() = default;
    ~TerminalChild();  // a child still running is killed
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    // Starts argv[0] (searched in PATH) in directory on a terminal of rows x columns, with
    // these NAME=VALUE words added to the environment. False when it could not be started.
    bool start(const std::vector<std::string>& argv, int rows, int columns,
               const std::vector<std::string>& environment, const std::string& directory);
    // Appends what the child wrote, waiting up to timeout seconds for the first byte, then
    // taking whatever else is there. False when nothing came in time or the output ended.
    bool read(std::string& out, double timeout);
    bool write(const std::string& bytes);
    // The exit status, waited for up to timeout seconds; -1 when it did not end in time (it
    // is then killed) or did not exit.
    int finish(double timeout);

private:
    int master_ = -1;
    int pid_ = -1;
};
