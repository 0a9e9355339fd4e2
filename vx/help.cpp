// vx help [VERB]: the list of verbs, or the help of one.
#include "platform/text/cp866.h"
#include "vx/frame.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// Writes through run.out(), unlike the --help handled in runVx, so the text takes the same way as
// other verb output. Only the first operand is looked at.
int runHelp(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.empty()) {
        run.out().write(generalHelp());
        return statusDone;
    }
    const std::string& name = invocation.operands[0];
    if (const Verb* verb = findVerb(name)) {
        run.out().write(verbHelp(*verb));
        return statusDone;
    }
    run.error(name, VxRun::text("такой команды нет"_866));
    std::vector<std::string> names;
    // Only the verbs' names are candidates here; library keywords play no part, and no library is
    // opened.
    for (const auto& [n, verb] : registeredVerbs()) names.push_back(n);
    std::vector<std::string> nearest = nearestWords(name, names, 3);
    if (!nearest.empty()) {
        std::string list;
        // The separator goes before each name but the first, giving "grep, help" with no comma at
        // the end.
        for (const std::string& n : nearest) list += (list.empty() ? "" : ", ") + n;
        run.note(VxRun::format("ближайшие: %s"_866, {list}));
    }
    return statusError;
}

const VerbRegistration help{{
    "help",
    "эта справка, или справка по команде"_866,
    {"Использование: vx help [КОМАНДА]"_866,
     "               vx КОМАНДА --help"_866},
    {},
    runHelp,
}};

}  // namespace
