// vx as a process, for the tests of tests/vx.
#include "vx/vx_support.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/shell.h"

namespace fs = std::filesystem;

namespace vxtest {


// Gives each test a temporary directory and runs vx there through a shell, with its streams and
// exit status caught in files beside work/. run quotes its arguments into one command line and
// passes it to shell, which does the work for both. runVerbCases builds on them: makeProject
// first, then the before hook, the run, the comparisons and the after hook.
const char* const ringSource =
    "/* <!-- ~ring_init~ ~ring_free~\n"
    "   void ring_init(struct ring *r);\n"
    "\n"
    "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.\n"
    "   <!-- #ring_init# #ring_free# */\n"
    "\n"
    "/* <!-- ~ring_put~\n"
    "   int ring_put(struct ring *r, int c);\n"
    "   <!-- #ring_put# */\n";

const char* const cyrillicSource =
    "; <!-- ~копия~\n"
    "; Копирует «строку» — целиком.\n"
    "; <!-- #копия#\n";

std::string vxDirectory() { return fs::path(VX_PATH).parent_path().string(); }

VxProject::VxProject() {
    fs::create_directories(work());
    fs::create_directories(home());
}

std::string VxProject::write(const std::string& leaf, const std::string& bytes) const {
    return dir_.write("work/" + leaf, bytes);
}

// A result file is read back after the command has ended; if the outer shell itself fails, the
// VxRan returned still has status -1 and empty texts.
VxRan VxProject::shell(const std::string& command, const std::vector<std::string>& env, const std::string& sub,
                       const std::string& input) const {
    // Written for each run, so empty input means an immediate end of file and not the terminal or
    // an earlier run's bytes.
    dir_.write("ran.in", input);
    const fs::path cwd = sub.empty() ? work() : work() / sub;
    std::string line = "cd " + shellQuote(cwd.string()) + " && env -i PATH=" +
                       shellQuote(vxDirectory() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) +
                       " HOME=" + shellQuote(home().string()) + " LANG=C.UTF-8";
    // These follow LANG=C.UTF-8 on the env command line, and for a repeated name the last value
    // counts.
    for (const std::string& e : env) line += " " + shellQuote(e);
    const std::string out = dir_.file("ran.out"), err = dir_.file("ran.err"), rc = dir_.file("ran.rc");
    // setsid takes the controlling terminal away, and -w makes it wait and pass on the command's
    // status. The echo after the semicolon also runs when the command fails, so a non-zero status
    // of vx lands in ran.rc and does not make std::system report an error.
    line += " setsid -w sh -c " + shellQuote(command) + " <" + shellQuote(dir_.file("ran.in")) + " >" +
            shellQuote(out) + " 2>" + shellQuote(err) + "; echo $? >" + shellQuote(rc);
    VxRan r;
    if (std::system(line.c_str()) != 0) return r;
    r.out = dir_.read("ran.out");
    r.err = dir_.read("ran.err");
    r.status = std::atoi(dir_.read("ran.rc").c_str());
    return r;
}

VxRan VxProject::run(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& sub,
                     const std::string& input) const {
    std::string command = shellQuote(VX_PATH);
    for (const std::string& a : args) command += " " + shellQuote(a);
    return shell(command, env, sub, input);
}

void VxProject::makeProject() const {
    write("ring.c", ringSource);
    write("sub/cyr.c", cyrillicSource);
    VxRan init = run({"init", "ref.qz"});
    // ASSERT leaves this function at once, so add is not tried without a library.
    ASSERT_EQ(init.status, 0) << init.err;
    VxRan add = run({"add", "ring.c", "sub/cyr.c"});
    ASSERT_EQ(add.status, 0) << add.err;
}

// The checks are EXPECTs labelled with the row's name, so one failing row does not stop the rest.
void runVerbCases(const std::vector<VerbCase>& cases) {
    for (const VerbCase& c : cases) {
        VxProject project;
        project.makeProject();
        if (c.before) c.before(project);
        VxRan r = project.run(c.args, c.env, c.sub, c.input);
        std::string out = c.out;
        // The directory is known only at run time, so each {W}, three characters long, is replaced
        // here.
        for (std::size_t at; (at = out.find("{W}")) != std::string::npos;) out.replace(at, 3, project.work().string());
        EXPECT_EQ(r.out, out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.after) c.after(project);
    }
}

}  // namespace vxtest
