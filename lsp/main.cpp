// vxlsp: the reference libraries as a language server, and the check of marked sources.
#include <cstring>
#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/paths.h"
#include "common/texts.h"
#include "lsp/server.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"

namespace {

// The largest message taken; a larger one is skipped and answered with an error. A document
// the client sends may be as large as a file the server reads itself.
constexpr std::size_t maxMessage = fileReadLimit;

void printUsage(const char* argv0) {
    std::string name = programName(argv0);
    std::string text = std::string(localText("Использование:\n"_866)) + "  " + name +
                       localText(" [справочник...] [-!список]          сервер справки для редакторов (LSP)\n"_866) +
                       "  " + name +
                       localText(" --check [справочник...] [-!список]  проверка размеченных исходных текстов\n"_866);
    writeStdout(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    guardStandardHandles();
    std::vector<std::string> names;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--stdio") == 0) {
            // what some clients add to every server's command line
        } else if (longOption(argv[i]) == LongOption::version) {
            writeStdout((versionLine("vxlsp") + "\n").c_str());
            return 0;
        } else if (std::strncmp(argv[i], "--", 2) == 0) {
            printUsage(argv[0]);
            return longOption(argv[i]) == LongOption::help ? 0 : 2;
        } else if ((argv[i][0] == '-' || argv[i][0] == '/') && std::strchr("?hH", argv[i][1]) && argv[i][1] &&
                   !argv[i][2]) {
            // The other programs' help options ask for the usage here too.
            printUsage(argv[0]);
            return 0;
        } else {
            names.emplace_back(argv[i]);
        }
    }
    if (check) return exitStatus(runCheck(names));
    return exitStatus(runServer(names, maxMessage));
}
