// Children run and measured, each the median of some runs of a process of its own, its
// peak memory taken by a small copy of the benchmark that starts it (--run).
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace benchmeasure {

inline int runs = 5;
inline std::string self;        // this program, for the helper below
inline std::string resultFile;  // where the helper leaves its figures

// A child's peak memory counts what the process was before its exec, so the children are
// started by a fresh, small copy of this program (--run), not by the benchmark itself.
inline ChildRun runMeasured(const std::vector<std::string>& argv, const std::string& out, const std::vector<int>& cpus) {
    std::vector<std::string> helper{self, "--run", resultFile, out, std::to_string(cpus.size())};
    for (int c : cpus) helper.push_back(std::to_string(c));
    helper.insert(helper.end(), argv.begin(), argv.end());
    ChildRun run;
    if (runChild(helper).status != 0) return run;
    std::ifstream in(resultFile);
    in >> run.status >> run.seconds >> run.peakKiB;
    return run;
}

inline int helperRun(int argc, char** argv) {
    // --run RESULT OUT N CPU... PROGRAM ARGS...
    if (argc < 6) return 2;
    const std::string result = argv[2], out = argv[3];
    const int n = std::atoi(argv[4]);
    std::vector<int> cpus;
    int i = 5;
    for (; i < 5 + n && i < argc; ++i) cpus.push_back(std::atoi(argv[i]));
    std::vector<std::string> command(argv + i, argv + argc);
    const ChildRun run = runChild(command, out, cpus);
    std::ofstream(result) << run.status << " " << run.seconds << " " << run.peakKiB << "\n";
    return 0;
}

struct Figure {
    double seconds = 0;
    long peakKiB = 0;
};

// The median of the runs; prepare runs before each.
template <typename Prepare>
Figure measure(const std::vector<std::vector<std::string>>& commands, const std::string& out, Prepare prepare,
               const std::vector<int>& cpus = {}) {
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
        prepare();
        double total = 0;
        for (const auto& argv : commands) {
            ChildRun run = runMeasured(argv, out, cpus);
            if (run.status != 0 && argv[0].find("grep") == std::string::npos)
                std::printf("  (%s ended with %d)\n", argv[0].c_str(), run.status);
            total += run.seconds;
            peak = std::max(peak, run.peakKiB);
        }
        times.push_back(total);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

inline Figure measure(const std::vector<std::vector<std::string>>& commands, const std::string& out = "/dev/null",
               const std::vector<int>& cpus = {}) {
    return measure(commands, out, [] {}, cpus);
}

inline std::vector<std::string> concat(std::vector<std::string> head, const std::vector<std::filesystem::path>& files) {
    for (const auto& f : files) head.push_back(f.string());
    return head;
}

inline bool haveProgram(const char* name) {
    return runChild({"sh", "-c", std::string("command -v ") + name}).status == 0;
}

}  // namespace benchmeasure
