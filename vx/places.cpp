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

// Names in a text, made absolute from base.
void takeNames(const std::string& text, const fs::path& base, std::vector<std::string>& paths) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t from = line.find_first_not_of(" \t");
        if (from == std::string::npos || line[from] == '#') continue;
        const std::size_t to = line.find_last_not_of(" \t");
        const fs::path name = line.substr(from, to - from + 1);
        paths.push_back((name.is_absolute() ? name : base / name).lexically_normal().string());
    }
}

// The user's configuration file: $XDG_CONFIG_HOME/vexor/libraries, ~/.config/vexor/libraries.
std::string configurationFile() {
    std::string config = environmentValue("XDG_CONFIG_HOME");
    // The base directory specification takes only an absolute path.
    if (config.empty() || config[0] != '/') {
        const std::string home = environmentValue("HOME");
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/vexor/libraries";
}

}  // namespace

bool readNamesFile(VxRun& run, const std::string& name, std::vector<std::string>& paths) {
    std::string text;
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
    if (!fs::is_regular_file(file, failed)) {
        run.error(run.shown(file.string()), VxRun::text(fs::exists(file, failed) ? "не файл"_866 : "нет такого файла"_866));
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) {
        run.error(run.shown(file.string()), VxRun::text("не читается"_866));
        return false;
    }
    takeNames(bytes.str(), file.parent_path(), paths);
    return true;
}

std::string nearestProjectFile(const std::string& directory) {
    std::error_code failed;
    for (fs::path dir = directory;; dir = dir.parent_path()) {
        const fs::path file = dir / projectFileName;
        if (fs::is_regular_file(file, failed)) return file.string();
        if (dir == dir.parent_path() || dir.empty()) return {};
    }
}

bool findLibraries(VxRun& run, std::vector<std::string>& paths) {
    const CommonOptions& options = run.options();
    if (!options.libraries.empty() || !options.lists.empty()) {
        for (const std::string& name : options.libraries) paths.push_back(run.absolute(name));
        for (const std::string& list : options.lists)
            if (!readNamesFile(run, list, paths)) return false;
    } else if (!environmentValue("VXLIBS").empty()) {
        // Colon-separated, as MANPATH is.
        std::string value = environmentValue("VXLIBS") + ":";
        for (std::size_t at = 0, colon; (colon = value.find(':', at)) != std::string::npos; at = colon + 1)
            if (colon > at) paths.push_back(run.absolute(value.substr(at, colon - at)));
    } else if (const std::string project = nearestProjectFile(run.workingDirectory()); !project.empty()) {
        if (!readNamesFile(run, project, paths)) return false;
    } else if (const std::string config = configurationFile(); !config.empty() && fs::exists(config)) {
        if (!readNamesFile(run, config, paths)) return false;
    }
    if (paths.empty()) {
        run.error("", VxRun::text("нет справочников: укажите -L СПРАВОЧНИК, VXLIBS, или создайте проект: vx init"_866));
        return false;
    }
    return true;
}

Library* createProjectLibrary(VxRun& run, const std::string& hostPath) {
    return run.openLibrary(hostPath, true);  // its source names relative to its directory
}
