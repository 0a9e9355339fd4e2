// vx show WORD... (and vx WORD...): the descriptions; vx at FILE:LINE:COL: the word there.
#include <cstdlib>
#include <filesystem>

#include "common/inputs.h"
#include "common/messages.h"
#include "platform/files/dosfs.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// The words looked up and printed, in order; missing ones said with their nearest keywords.
int showWords(VxRun& run, const std::vector<std::string>& words) {
    // Both steps come before the loop, so a failure here returns with no description and no JSON
    // printed.
    if (!run.openLibraries() || !run.load(words)) return statusError;
    nlohmann::json found = nlohmann::json::array(), missing = nlohmann::json::array();
    bool first = true;
    for (const std::string& word : words) {
        Description d;
        switch (describe(run, word, d)) {
        case Lookup::found:
            if (run.options().json) {
                // JSON results are only gathered here and printed once after the loop, so the
                // output is one document however many words were asked for.
                found.push_back(descriptionJson(run, d));
                break;
            }
            // The blank line goes before each description but the first one printed, so a missing
            // word ahead of it leaves no stray gap.
            if (!first) run.out().line("");
            first = false;
            printDescription(run, d);
            break;
        case Lookup::missing: {
            nlohmann::json nearest = nlohmann::json::array();
            // sayNotFound is called in JSON mode too; the words it returns are CP866 and must
            // become UTF-8 before they enter the JSON.
            for (const std::string& n : sayNotFound(run, word)) nearest.push_back(cp866::toUtf8Text(n));
            missing.push_back({{"word", cp866::toUtf8Text(word)}, {"nearest", nearest}});
            break;
        }
        // A failed word does not stop the loop, and in JSON it appears in neither array.
        case Lookup::failed: break;  // said where it failed
        }
    }
    if (run.options().json) printJson(run, {{"keywords", found}, {"missing", missing}});
    return statusDone;
}

int runShow(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.empty()) {
        run.error("show", VxRun::text("не указано слово"_866));
        return statusError;
    }
    std::vector<std::string> words;
    for (const std::string& w : invocation.operands) words.push_back(typedWord(w));
    return showWords(run, words);
}

// "FILE:LINE:COL" (the file may hold colons of its own) or the three apart.
bool place(const std::vector<std::string>& operands, std::string& file, long& line, long& column) {
    // The out parameters may already be partly written when this returns false, so the caller must
    // use them only on true.
    std::string l, c;
    if (operands.size() == 3) {
        file = operands[0];
        l = operands[1];
        c = operands[2];
    } else if (operands.size() == 1) {
        const std::string& p = operands[0];
        const std::size_t second = p.rfind(':');
        // Searching from the right keeps a drive's colon in the file: "C:\a.txt:12:5" has second =
        // 11 and first = 8, giving "C:\a.txt", "12" and "5". The check for second == 0 keeps
        // second - 1 from wrapping round to npos, which would find the same colon again.
        const std::size_t first = second == std::string::npos || second == 0 ? std::string::npos : p.rfind(':', second - 1);
        if (first == std::string::npos) return false;
        file = p.substr(0, first);
        l = p.substr(first + 1, second - first - 1);
        c = p.substr(second + 1);
    } else {
        return false;
    }
    char* end = nullptr;
    line = std::strtol(l.c_str(), &end, 10);
    // A nonzero *end means strtol stopped before the end of the text, so "12x" is refused; lines
    // and columns count from 1.
    if (l.empty() || *end || line < 1) return false;
    column = std::strtol(c.c_str(), &end, 10);
    return !c.empty() && !*end && column >= 1 && !file.empty();
}

int runAt(VxRun& run, const Invocation& invocation) {
    std::string file;
    long line = 0, column = 0;
    if (!place(invocation.operands, file, line, column)) {
        run.error("at", VxRun::text("ожидается ФАЙЛ:СТРОКА:КОЛОНКА или ФАЙЛ СТРОКА КОЛОНКА"_866));
        return statusError;
    }
    const std::string path = run.absolute(file);
    if (!std::filesystem::is_regular_file(path)) {
        run.error(file, VxRun::text("нет такого файла"_866));
        return statusError;
    }
    // Zeroed so that the test of word[0] below holds even when nothing was written.
    char word[65] = {};
    bool taken = false, pastTheEnd = false;
    {
        ReportCatch sink;  // a line past the end is said below
        taken = wordAtPosition(dosFormOf(path).c_str(), static_cast<std::int32_t>(line),
                               static_cast<std::int32_t>(column), word, sizeof word) != 0;
        // Any report caught during the call is taken as a line past the end; the flag is copied
        // out because sink ends with this block.
        pastTheEnd = sink.reported;
    }
    if (pastTheEnd) {
        run.error(file, VxRun::format("нет строки %s"_866, {std::to_string(line)}));
        return statusError;
    }
    // A position with no word is a warning and not an error: nothingFound notes it on the run, and
    // the verb still returns statusDone.
    if (!taken || !word[0]) {
        run.warning(file + ":" + std::to_string(line) + ":" + std::to_string(column), VxRun::text("здесь нет слова"_866));
        run.nothingFound();
        return statusDone;
    }
    // The word goes on as it was read from the file, without the typedWord step that runShow
    // applies to operands.
    return showWords(run, {word});
}

const VerbRegistration show{{
    "show",
    "описания слов (и vx СЛОВО...)"_866,
    {"Использование: vx show СЛОВО..."_866,
     "               vx СЛОВО..."_866,
     "",
     "Описание каждого слова под заголовком \"СЛОВО (ИСТОЧНИК:СТРОКА)\". Слово, которого нет,"_866,
     "называется в стандартном потоке ошибок вместе с ближайшими ключевыми словами."_866,
     "Статус: 0 все слова найдены, 1 какого-то нет, 2 ошибка."_866},
    {},
    runShow,
    true,
}};

const VerbRegistration at{{
    "at",
    "описание слова в строке и колонке файла"_866,
    {"Использование: vx at ФАЙЛ:СТРОКА:КОЛОНКА"_866,
     "               vx at ФАЙЛ СТРОКА КОЛОНКА"_866,
     "",
     "Описание слова, на котором стоит позиция; колонка считается в байтах строки файла,"_866,
     "как её дают редакторы."_866},
    {},
    runAt,
    true,
}};

}  // namespace
