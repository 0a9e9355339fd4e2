// Running another program and measuring it: for the benchmark, which times our programs
// beside the host's own tools.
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
