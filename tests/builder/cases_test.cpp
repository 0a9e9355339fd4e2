// vxbuild as a process, one test per directory of tests/cases (its README gives the format):
// each step copies its files in, runs vxbuild and compares the output bytes, the status and
// the files named; what differs is kept in the build tree beside what was expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/vxbuild_support.h"
#include "platform/text/cp866.h"

namespace fs = std::filesystem;
using vxtest::readFile;
using vxtest::writeFileWithDirs;

namespace {

const fs::path casesRoot = fs::path(VX_SOURCE_DIR) / "tests" / "cases";
const fs::path keptRoot = VX_CASES_KEPT_DIR;

// A case directory that cannot be read as one: the message names the file and line.
struct BadCase : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Case {
    std::string name;  // the directory's name, the test's name
    fs::path dir;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> allCases() {
    std::vector<Case> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(casesRoot, ec))
        if (entry.is_directory()) found.push_back({entry.path().filename().string(), entry.path()});
    std::sort(found.begin(), found.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    return found;
}

// The number a step's directory name starts with ("2-lookup" is step 2); -1 for none.
long stepNumber(const std::string& name) {
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) return -1;
    return std::stol(name);
}

// A case of one step holds its files itself; a longer one holds a directory per step.
std::vector<fs::path> stepsOf(const fs::path& caseDir) {
    if (fs::exists(caseDir / "cmd")) return {caseDir};
    std::vector<fs::path> steps;
    for (const auto& entry : fs::directory_iterator(caseDir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory() && stepNumber(name) >= 0) steps.push_back(entry.path());
        else if (name != "about") throw BadCase(entry.path().string() + ": neither a step nor about");
    }
    std::sort(steps.begin(), steps.end(), [](const fs::path& a, const fs::path& b) {
        return stepNumber(a.filename().string()) < stepNumber(b.filename().string());
    });
    if (steps.empty()) throw BadCase(caseDir.string() + ": neither a cmd nor numbered steps");
    return steps;
}

// A file's lines split at LF; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The lines of a file that say something, each as its words: "#" starts a comment line.
std::vector<std::vector<std::string>> entriesOf(const fs::path& file) {
    std::vector<std::vector<std::string>> entries;
    for (const std::string& line : linesOf(readFile(file))) {
        std::vector<std::string> words = wordsOf(line);
        if (!words.empty() && words[0][0] != '#') entries.push_back(words);
    }
    return entries;
}

struct LocalTime {
    int year, month, day, hour, minute, second;
};

// "2024-03-15" "10:10:30"
LocalTime timeOf(const std::string& date, const std::string& time, const fs::path& file) {
    LocalTime t{};
    char end = 0;
    if (std::sscanf(date.c_str(), "%d-%d-%d%c", &t.year, &t.month, &t.day, &end) != 3 ||
        std::sscanf(time.c_str(), "%d:%d:%d%c", &t.hour, &t.minute, &t.second, &end) != 3)
        throw BadCase(file.string() + ": not a time: " + date + " " + time);
    return t;
}

// Byte offset of the start of line `line` (from 1) of text.
std::int32_t offsetOfLine(const std::string& text, long line, const fs::path& file) {
    std::size_t at = 0;
    for (long n = 1; n < line; ++n) {
        at = text.find('\n', at);
        if (at == std::string::npos) throw BadCase(file.string() + ": no line " + std::to_string(line));
        ++at;
    }
    return static_cast<std::int32_t>(at);
}

// spec BEGINMARK ON OFF COMMENT...
LibSpec specOf(const std::vector<std::string>& w, const fs::path& file) {
    if (w.size() < 5 || w[2].size() != 1 || w[3].size() != 1)
        throw BadCase(file.string() + ": spec BEGINMARK ON OFF COMMENT");
    std::string comment = w[4];
    for (std::size_t i = 5; i < w.size(); ++i) comment += " " + w[i];
    return {w[1], w[2][0], w[3][0], comment};
}

// The library a description in expected/ stands for, built from its pieces as in
// libraryImage; the files it names are read from the test's directory as they are now.
std::string describedLibrary(const fs::path& file, const TempDir& dir) {
    LibSpec spec;
    bool specGiven = false;
    std::vector<LibSource> sources;
    std::map<std::string, std::uint16_t> sourceOfFile;
    std::vector<LibKeyword> keywords;
    for (const auto& w : entriesOf(file)) {
        if (w[0] == "spec") {
            spec = specOf(w, file);
            specGiven = true;
        } else if (w[0] == "source" && w.size() == 5) {
            if (!dir.exists(w[2])) throw BadCase(file.string() + ": no file " + w[2] + " to measure");
            LocalTime t = timeOf(w[3], w[4], file);
            sourceOfFile[w[2]] = static_cast<std::uint16_t>(sources.size());
            sources.push_back({expand(w[1], dir.dos()), packedTime(t.hour, t.minute, t.second),
                               packedDate(t.year, t.month, t.day),
                               static_cast<std::int32_t>(dir.read(w[2]).size())});
        } else if (w[0] == "keyword" && w.size() == 3) {
            std::size_t colon = w[2].rfind(':');
            std::string source = w[2].substr(0, colon);
            if (colon == std::string::npos || !sourceOfFile.count(source))
                throw BadCase(file.string() + ": keyword WORD FILE:LINE of a source above: " + w[2]);
            long line = std::atol(w[2].c_str() + colon + 1);
            if (line < 1) throw BadCase(file.string() + ": lines count from 1: " + w[2]);
            keywords.push_back({sourceOfFile[source], offsetOfLine(dir.read(source), line, file), w[1]});
        } else {
            throw BadCase(file.string() + ": not a spec, source or keyword line: " + w[0]);
        }
    }
    if (!specGiven) throw BadCase(file.string() + ": no spec line");
    return libraryImage(spec, sources, keywords);
}

// Output bytes in the form expected.out holds them: UTF-8, LF, the directory as {D}.
std::string storedForm(const std::string& bytes, const std::string& D) {
    std::string text = cp866::toUtf8Text(bytes), out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    for (std::size_t at = out.find(D); !D.empty() && at != std::string::npos; at = out.find(D, at + 3))
        out.replace(at, D.size(), "{D}");
    return out;
}

// "line N: expected «…», actual «…»" for the first line where two texts part.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::vector<std::string> e = linesOf(expected), a = linesOf(actual);
    std::size_t n = 0;
    while (n < e.size() && n < a.size() && e[n] == a[n]) ++n;
    auto line = [](const std::vector<std::string>& lines, std::size_t i) {
        return i < lines.size() ? "«" + lines[i] + "»" : std::string("(none)");
    };
    return "line " + std::to_string(n + 1) + ": expected " + line(e, n) + ", actual " + line(a, n);
}

// One step of a case run in dir; what fails is kept in kept/.
class Step {
public:
    Step(const fs::path& step, const TempDir& dir, const fs::path& kept)
        : step_(step), dir_(dir), kept_(kept), D_(dir.dos()) {}

    // Returns whether everything the step compares was as expected.
    bool run() {
        checkEntries();
        copyFiles();
        setTimes();
        std::map<std::string, std::string> before;
        for (const auto& w : entriesOf(step_ / "unchanged")) before[w[0]] = dir_.read(w[0]);
        RunResult r = runVxbuild(dir_.path(), linesOf(expand(readFile(step_ / "cmd"), D_)));
        bool ok = compareOutput(r.out);
        ok = compareStatus(r.status, r.out) && ok;
        if (fs::exists(step_ / "expected"))
            for (const auto& entry : fs::recursive_directory_iterator(step_ / "expected"))
                if (entry.is_regular_file())
                    ok &= compareFile(fs::relative(entry.path(), step_ / "expected").string(),
                                      describedLibrary(entry.path(), dir_), "expected");
        for (const auto& [name, bytes] : before) ok &= compareFile(name, bytes, "before");
        return ok;
    }

private:
    // A misspelt name would make the step assert less than it seems to.
    void checkEntries() const {
        static const std::set<std::string> known = {"about",        "cmd",      "files",    "times", "status",
                                                    "expected.out", "expected", "unchanged"};
        for (const auto& entry : fs::directory_iterator(step_)) {
            std::string name = entry.path().filename().string();
            if (!known.count(name)) throw BadCase((step_ / name).string() + ": unknown");
        }
        if (!fs::exists(step_ / "cmd")) throw BadCase(step_.string() + ": no cmd");
        if (!fs::exists(step_ / "expected.out") && !fs::exists(step_ / "status") &&
            !fs::exists(step_ / "expected") && !fs::exists(step_ / "unchanged"))
            throw BadCase(step_.string() + ": compares nothing");
    }

    void copyFiles() const {
        if (!fs::exists(step_ / "files")) return;
        for (const auto& entry : fs::recursive_directory_iterator(step_ / "files"))
            if (entry.is_regular_file())
                writeFileWithDirs(dir_.path() / fs::relative(entry.path(), step_ / "files"),
                                  readFile(entry.path()));
    }

    void setTimes() const {
        for (const auto& w : entriesOf(step_ / "times")) {
            if (w.size() != 3) throw BadCase((step_ / "times").string() + ": FILE DATE TIME");
            LocalTime t = timeOf(w[1], w[2], step_ / "times");
            setLocalTime(dir_.path() / w[0], t.year, t.month, t.day, t.hour, t.minute, t.second);
        }
    }

    bool compareOutput(const std::string& actual) const {
        if (!fs::exists(step_ / "expected.out")) return true;
        std::string stored = readFile(step_ / "expected.out");
        if (actual == dosText(expand(stored, D_))) return true;
        keep("expected.out", stored);
        ADD_FAILURE() << (step_ / "expected.out").string() << " differs at "
                      << firstDifference(stored, storedForm(actual, D_)) << "\n"
                      << keepOutput(actual, " beside " + (kept_ / "expected.out").string());
        return false;
    }

    bool compareStatus(int actual, const std::string& output) const {
        if (!fs::exists(step_ / "status")) return true;
        std::vector<std::string> w = wordsOf(readFile(step_ / "status"));
        if (w.size() != 1) throw BadCase((step_ / "status").string() + ": one number");
        if (actual == std::atoi(w[0].c_str())) return true;
        ADD_FAILURE() << (step_ / "status").string() << ": expected " << w[0] << ", actual " << actual
                      << "\n" << keepOutput(output, "");
        return false;
    }

    // Keeps the output in the form expected.out holds (the bytes too when that form cannot
    // say them); returns where, and the output.
    std::string keepOutput(const std::string& actual, const std::string& beside) const {
        std::string form = storedForm(actual, D_);
        keep("actual.out", form);
        std::string where = "kept: " + (kept_ / "actual.out").string() + beside;
        if (dosText(expand(form, D_)) != actual) {
            keep("actual.bytes", actual);
            where += "\nnot every line ends in CR LF or the bytes are no CP866 text: they are kept "
                     "as written in " + (kept_ / "actual.bytes").string();
        }
        return where + "\n--- actual.out ---\n" + form;
    }

    // The file must hold these bytes; side names what they are ("expected", "before").
    bool compareFile(const std::string& name, const std::string& bytes, const std::string& side) const {
        std::string actual = dir_.read(name);
        if (actual == bytes) return true;
        std::size_t at = 0;
        while (at < actual.size() && at < bytes.size() && actual[at] == bytes[at]) ++at;
        keep(side + "/" + name, bytes);
        keep("actual/" + name, actual);
        ADD_FAILURE() << name << " after " << step_.string() << " differs from its " << side
                      << " bytes first at offset " << at << " (" << bytes.size() << " bytes expected, "
                      << actual.size() << " found)\nkept: " << (kept_ / "actual" / name).string()
                      << " beside " << (kept_ / side / name).string();
        return false;
    }

    void keep(const std::string& name, const std::string& bytes) const { writeFileWithDirs(kept_ / name, bytes); }

    fs::path step_;
    const TempDir& dir_;
    fs::path kept_;
    std::string D_;
};

class CaseDirectory : public ::testing::TestWithParam<Case> {};

// The steps run in one fresh directory, in order, up to the first that fails.
TEST_P(CaseDirectory, Run) {
    const Case& c = GetParam();
    fs::remove_all(keptRoot / c.name);
    TempDir dir;
    try {
        std::vector<fs::path> steps = stepsOf(c.dir);
        for (const fs::path& step : steps) {
            fs::path kept = keptRoot / c.name;
            if (step != c.dir) kept /= step.filename();
            if (!Step(step, dir, kept).run() || HasFailure()) break;
        }
    } catch (const BadCase& e) {
        FAIL() << "case not readable: " << e.what();
    }
}

std::string testName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Vxbuild, CaseDirectory, ::testing::ValuesIn(allCases()), testName);

}  // namespace
