// vx run as a process in a project directory of its own: standard output, standard error and
// the exit status kept apart, in an environment of the test's own making.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace vxtest {

struct VxRan {
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
    int status = -1;  // exit status, -1 when it did not end normally
};

// A directory for one test: HOME is its home/ (so that no configuration of the user's is
// read), the project below it in work/.
class VxProject {
public:
    VxProject();
    const TempDir& dir() const { return dir_; }
    std::filesystem::path work() const { return dir_.path() / "work"; }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    // Writes a file below work/ (directories made on the way); returns its host path.
    std::string write(const std::string& leaf, const std::string& bytes) const;
    std::string read(const std::string& leaf) const { return dir_.read("work/" + leaf); }

    // Runs vx in work/sub (work/ itself when sub is empty) with the arguments (no shell
    // reads them), standard input the given bytes, no controlling terminal, and an
    // environment of PATH, HOME, LANG=C.UTF-8 and env (NAME=VALUE words) alone.
    VxRan run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& sub = "", const std::string& input = "") const;
    // The same for any shell command line (vx is on its PATH, first).
    VxRan shell(const std::string& command, const std::vector<std::string>& env = {}, const std::string& sub = "",
                const std::string& input = "") const;

    // A project: work/.vexor naming work/ref.qz, holding ring.c (ASCII) and sub/cyr.c (UTF-8).
    void makeProject() const;

private:
    TempDir dir_;
};

// The two sources of makeProject, as they are written.
extern const char* const ringSource;
extern const char* const cyrillicSource;

// The directory of the vx program, for PATH.
std::string vxDirectory();

// A run of vx in a fresh project (makeProject) and what it must give: a row of a table.
struct VerbCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // {W} stands for the project's directory
    std::string err;
    int status;
    std::string sub = "";                       // run in work/sub
    std::vector<std::string> env = {};
    std::function<void(const VxProject&)> before = {};  // changes to the project first
    std::function<void(const VxProject&)> after = {};   // checks of what the run left
    std::string input = "";                             // standard input
};

// Each case in a project of its own: exact standard output, standard error and status.
void runVerbCases(const std::vector<VerbCase>& cases);

}  // namespace vxtest
