// The places that name a run's libraries, in the order they are asked.
#include "vx/places.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/texts.h"
#include "engine/library.h"
#include "platform/host/process.h"
#include "platform/text/cp866.h"
#include "vx/run.h"

namespace fs = std::filesystem;

namespace {

// The name a line of a names file gives, as it stands there; empty for a blank line or a
// comment.
std::string nameOnLine(std::string line) {
    // getline takes off only the LF, so a line written with CRLF still ends in CR; left in place
    // it would become part of the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t from = line.find_first_not_of(" \t");
    if (from == std::string::npos || line[from] == '#') return {};
    // This search cannot fail, because line[from] is already known to be no blank. Blanks inside a
    // name stay: "  my lib " gives "my lib", and a '#' after the first character belongs to the
    // name.
    const std::size_t to = line.find_last_not_of(" \t");
    return line.substr(from, to - from + 1);
}

// Works on the text alone, without asking the disk, so the file need not exist and links are not
// followed: "../lib/a" from "/home/u/p" gives "/home/u/lib/a". addToNamesFile compares names in
// this form.
std::string absoluteName(const fs::path& name, const fs::path& base) {
    return (name.is_absolute() ? name : base / name).lexically_normal().string();
}

// Names in a text, made absolute from base.
void takeNames(const std::string& text, const fs::path& base, std::vector<std::string>& paths) {
    std::istringstream in(text);
    std::string line;
    // A last line without a line end is read too. Names are appended, so what the caller already
    // has in paths stays in front of them.
    while (std::getline(in, line))
        if (const std::string name = nameOnLine(line); !name.empty()) paths.push_back(absoluteName(name, base));
}

// The whole of a file; false when it cannot be read.
bool readWhole(const fs::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // Reads through the stream's buffer. An empty file sets the fail bit of text, not of in, and
    // so still counts as read, with bytes empty; a failed open leaves in failed without end of
    // file and gives false.
    text << in.rdbuf();
    bytes = text.str();
    return in || in.eof();
}

// The user's configuration file: $XDG_CONFIG_HOME/vexor/libraries, ~/.config/vexor/libraries.
std::string configurationFile() {
    std::string config = environmentValue("XDG_CONFIG_HOME");
    // The base directory specification takes only an absolute path.
    if (config.empty() || config[0] != '/') {
        const std::string home = environmentValue("HOME");
        // An empty result tells findLibraries that there is no configuration to look for.
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/vexor/libraries";
}

}  // namespace

bool readNamesFile(VxRun& run, const std::string& name, std::vector<std::string>& paths) {
    std::string text;
    // Tested before run.absolute, which would turn "-" into a file of that name in the working
    // directory.
    if (name == "-") {
        if (!readStandardInput(text)) {
            run.error(VxRun::text("стандартный ввод"_866), VxRun::text("не читается"_866));
            return false;
        }
        takeNames(text, run.workingDirectory(), paths);
        return true;
    }
    const fs::path file = run.absolute(name);
    std::error_code failed;
    // The error_code forms do not throw. A missing path also fails this test, so the existence
    // check below only picks the message: a directory is "not a file", a missing path "no such
    // file".
    if (!fs::is_regular_file(file, failed)) {
        run.error(run.shown(file.string()), VxRun::text(fs::exists(file, failed) ? "не файл"_866 : "нет такого файла"_866));
        return false;
    }
    std::string bytes;
    if (!readWhole(file, bytes)) {
        run.error(run.shown(file.string()), VxRun::text("не читается"_866));
        return false;
    }
    takeNames(bytes, file.parent_path(), paths);
    return true;
}

// Builds the new content in memory and then rewrites the file. after must be absolute and
// normalized, as absoluteName makes it, because it is compared as a plain string.
bool addToNamesFile(VxRun& run, const std::string& file, const std::string& after, const std::string& library) {
    std::string bytes;
    if (!readWhole(file, bytes)) {
        run.error(run.shown(file), VxRun::text("не читается"_866));
        return false;
    }
    const fs::path base = fs::path(file).parent_path();
    const std::string leaf = fs::path(library).filename().string();
    // The form used when no line names after: for a names file in "/p" and the library "/p/sub/b"
    // it is "sub/b".
    std::string line = fs::path(library).lexically_relative(base).string() + "\n";
    std::size_t at = bytes.size();
    for (std::size_t begin = 0; begin < bytes.size();) {
        const std::size_t lf = bytes.find('\n', begin);
        // end lies past the LF, so inserting there puts the new name on the line below; for a last
        // line without LF it is the end of the text.
        const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        const std::string text = bytes.substr(begin, end - begin);
        const std::string name = nameOnLine(text.substr(0, text.find('\n')));
        if (!name.empty() && absoluteName(name, base) == after) {
            // The same form as the line before it: its directory part kept, its line end too.
            const std::size_t slash = name.rfind('/');
            // Only the leaf comes from library, the directory part from the matching line, so both
            // libraries must share a directory: "libs/a" with CRLF and "/p/libs/b" give "libs/b"
            // with CRLF. If several lines match, the last one decides.
            line = (slash == std::string::npos ? "" : name.substr(0, slash + 1)) + leaf +
                   (text.size() > 1 && text[text.size() - 2] == '\r' ? "\r\n" : "\n");
            at = end;
        }
        begin = end;
    }
    // Without this LF the new name would run on from an unterminated last line. The insertion
    // point moves behind it.
    if (at == bytes.size() && !bytes.empty() && bytes.back() != '\n') {
        bytes += '\n';
        at = bytes.size();
    }
    bytes.insert(at, line);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The flush brings a write error out here, while it can still be reported; a failed open ends
    // here as well.
    if (!out.flush()) {
        run.error(run.shown(file), VxRun::text("не записывается"_866));
        return false;
    }
    return true;
}

std::string nearestProjectFile(const std::string& directory) {
    std::error_code failed;
    // From "/a/b" this looks in "/a/b", "/a" and "/". The root is its own parent, which ends the
    // loop, but only after its own file was tried.
    for (fs::path dir = directory;; dir = dir.parent_path()) {
        const fs::path file = dir / projectFileName;
        if (fs::is_regular_file(file, failed)) return file.string();
        if (dir == dir.parent_path() || dir.empty()) return {};
    }
}

bool findLibraries(VxRun& run, std::vector<std::string>& paths, std::vector<std::string>* namedIn) {
    // Runs parallel to paths. After two -L names and a list of three, it holds two empty strings
    // and then the list's path three times.
    std::vector<std::string> files;
    // Names read from a names file: each named there, unless the file is standard input.
    auto read = [&](const std::string& list) {
        if (!readNamesFile(run, list, paths)) return false;
        files.resize(paths.size(), list == "-" ? std::string() : run.absolute(list));
        return true;
    };
    const CommonOptions& options = run.options();
    // -L and --list add up, while the later places are alternatives. A place once chosen is final:
    // if its file names nothing, the search does not go on and the empty result is reported below.
    if (!options.libraries.empty() || !options.lists.empty()) {
        for (const std::string& name : options.libraries) paths.push_back(run.absolute(name));
        files.resize(paths.size());
        for (const std::string& list : options.lists)
            if (!read(list)) return false;
    } else if (!environmentValue("VXLIBS").empty()) {
        // Colon-separated, as MANPATH is.
        std::string value = environmentValue("VXLIBS") + ":";
        // The colon added at the end closes the last name, so the loop needs no extra step for it.
        // Empty pieces are skipped: "a::b" gives a and b.
        for (std::size_t at = 0, colon; (colon = value.find(':', at)) != std::string::npos; at = colon + 1)
            if (colon > at) paths.push_back(run.absolute(value.substr(at, colon - at)));
    } else if (const std::string project = nearestProjectFile(run.workingDirectory()); !project.empty()) {
        if (!read(project)) return false;
    } else if (const std::string config = configurationFile(); !config.empty() && fs::exists(config)) {
        if (!read(config)) return false;
    }
    // The VXLIBS branch does not touch files. Equal lengths matter because openLibraries reads
    // both vectors with one index.
    files.resize(paths.size());
    if (namedIn) *namedIn = files;
    if (paths.empty()) {
        run.error("", VxRun::text("нет справочников: укажите -L СПРАВОЧНИК, VXLIBS, или создайте проект: vx init"_866));
        return false;
    }
    return true;
}

Library* createProjectLibrary(VxRun& run, const std::string& hostPath, const Library* like) {
    return run.openLibrary(hostPath, true, like);  // its source names relative to its directory
}
