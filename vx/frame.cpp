// The frame of a vx run: the command line read into the common options, a verb and its
// invocation; the help texts; the run and its status.
#include "vx/frame.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/texts.h"
#include "platform/host/process.h"
#include "platform/text/cp866.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// The common options, as verb options are given.
const std::vector<VerbOption> commonOptions = {
    {"library", 'L', true}, {"list", 0, true}, {"color", 0, false}, {"no-pager"}, {"json"}, {"help", 'h'},
};

// A write straight to a descriptor, which needs no VxRun. The usage, version and wrong option
// texts go out this way because they are written before a run is built.
void writeText(int fd, const std::string& text) { writeBytes(fd, text.data(), text.size()); }

// One cursor over the words, shared by two reads: the first stops at the verb, take() hands that
// word out, and the second goes on behind it with the verb's options. at_ and endOfOptions_ live
// on between the reads, so in "vx -- --help" the word --help is taken as the first operand, not as
// an option.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> words) : words_(std::move(words)) {}

    // Reads options and operands from the current word on, the verb's options and the common
    // ones; "--" ends the options. beforeVerb stops at the first operand. False, said, on a
    // wrong option.
    bool read(const std::vector<VerbOption>& verbOptions, bool beforeVerb, Invocation& into) {
        while (at_ < words_.size()) {
            const std::string& word = words_[at_];
            // A lone "-" and an empty word are operands too. The empty test also has to stand
            // before word[0] is looked at.
            if (endOfOptions_ || word == "-" || word.empty() || word[0] != '-') {
                // The cursor stays on the operand, so the caller's take() gets it.
                if (beforeVerb) return true;
                into.operands.push_back(word);
                ++at_;
                continue;
            }
            // The word is consumed before it is handled, so at_ already points at a possible value
            // when option() needs one.
            ++at_;
            if (word == "--") {
                endOfOptions_ = true;
                if (beforeVerb) return true;
                continue;
            }
            if (!option(word, verbOptions, into)) return false;
        }
        return true;
    }
    bool atEnd() const { return at_ >= words_.size(); }
    std::string take() { return words_[at_++]; }
    const std::string& failure() const { return failure_; }

private:
    // The verb's list is searched first, so a verb may redefine a common name or letter. A nonzero
    // letter searches by letter alone, zero by name alone; an option without a letter is therefore
    // reached only by its long name. Null when neither list has it.
    const VerbOption* find(const std::vector<VerbOption>& verbOptions, const std::string& name, char letter) {
        for (const auto* list : {&verbOptions, &commonOptions})
            for (const VerbOption& o : *list)
                if ((letter && o.letter == letter) || (!letter && name == o.name)) return &o;
        return nullptr;
    }

    bool option(const std::string& word, const std::vector<VerbOption>& verbOptions, Invocation& into) {
        const VerbOption* o = nullptr;
        std::string value;
        bool hasValue = false;
        if (word.compare(0, 2, "--") == 0) {
            const std::size_t equals = word.find('=');
            // For "--color=never" equals is 7 and the name is the 5 bytes from 2, "color". Without
            // "=" the count wraps to a huge number and substr stops at the end of the word.
            o = find(verbOptions, word.substr(2, equals - 2), 0);
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
                hasValue = true;
            }
            // --color alone is --color=always; any other valued option takes the next word.
            if (o && hasValue && !o->value && std::strcmp(o->name, "color") != 0) return fail(word, "не имеет значения"_866);
        } else {
            o = find(verbOptions, "", word[1]);
            if (o && word.size() > 2) {
                // Flags cannot be joined: "-wE" is refused because w takes no value. For a valued
                // letter the rest of the word is the value, so "-ohtml" gives "html".
                if (!o->value) return fail(word, "неизвестный параметр"_866);
                value = word.substr(2);
                hasValue = true;
            }
        }
        if (!o) return fail(word, "неизвестный параметр"_866);
        // "--output=" has a value, an empty one, and does not reach for the next word.
        if (o->value && !hasValue) {
            if (at_ >= words_.size()) return fail(word, "требует значения"_866);
            // The next word is taken whatever it looks like: "-o --json" makes "--json" the value.
            value = words_[at_++];
        }
        // Stored under the long name, so -L and --library fill one list in the order typed. A flag
        // adds an empty string, which is how takeCommon sees that it was given.
        into.options[o->name].push_back(value);
        return true;
    }

    bool fail(const std::string& word, const char* what) {
        failure_ = "vx: " + word + ": " + VxRun::text(what) + "\n";
        return false;
    }

    std::vector<std::string> words_;
    std::size_t at_ = 0;
    bool endOfOptions_ = false;
    std::string failure_;
};

// The common options out of an invocation; false, said, for a wrong --color.
bool takeCommon(Invocation& invocation, CommonOptions& common) {
    // Moves an option's values out and erases it, so the verb is left with only its own options.
    // An empty result means the option was not given.
    auto take = [&](const char* name) {
        auto found = invocation.options.find(name);
        std::vector<std::string> values;
        if (found != invocation.options.end()) {
            values = std::move(found->second);
            invocation.options.erase(found);
        }
        return values;
    };
    for (std::string& l : take("library")) common.libraries.push_back(std::move(l));
    for (std::string& l : take("list")) common.lists.push_back(std::move(l));
    if (!take("no-pager").empty()) common.pager = false;
    if (!take("json").empty()) common.json = true;
    // The last one wins: "--color=never --color" ends as always. A wrong value anywhere in the
    // list still ends the run.
    for (const std::string& when : take("color")) {
        if (when.empty() || when == "always") common.color = ColorWhen::always;
        else if (when == "never") common.color = ColorWhen::never;
        else if (when == "auto") common.color = ColorWhen::automatic;
        else {
            writeText(2, "vx: --color=" + when + ": " + VxRun::text("ожидается auto, always или never"_866) + "\n");
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The head of vx help, one system text a line (an array: the fuzz build's clang 14 crashes on
// a vector of these literals initialised here).
const char* const helpHead[] = {
    "Использование: vx [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]"_866,
    "               vx [ПАРАМЕТРЫ] СЛОВО..."_866,
    "",
    "Справочники Vexor из командной строки."_866,
    "",
    "Команды:"_866,
};

}  // namespace

std::string generalHelp() {
    std::string text = VxRun::lines({std::begin(helpHead), std::end(helpHead)});
    for (const auto& [name, verb] : registeredVerbs()) {
        std::string line = "  " + name;
        // Pads the name so that the summaries start in one column: "  grep" grows from 6 to 12
        // characters. A name of 10 letters or more still gets one space after it.
        line.resize(std::max<std::size_t>(line.size() + 1, 12), ' ');
        text += line + VxRun::text(verb.summary) + "\n";
    }
    return text + VxRun::text("\nvx help КОМАНДА: справка по команде.\n"_866);
}

int runVx(int argc, char** argv) {
    useTranslationsByDefault();
    // Skips the program name; with argc 0 the range is empty rather than reversed.
    CommandLine line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    Invocation before;
    // "version" is offered to this read only, so after a verb it is known only if that verb lists
    // it itself.
    if (!line.read({{"version"}}, true, before)) {
        writeText(2, line.failure());
        return statusError;
    }
    CommonOptions common;
    if (before.has("version")) {
        writeText(1, versionLine("vx") + "\n");
        return statusDone;
    }
    if (before.has("help")) {
        writeText(1, generalHelp());
        return statusDone;
    }
    // Options alone, as in "vx --json", name nothing to do: the usage goes to standard error and
    // the status is an error, unlike --help.
    if (line.atEnd()) {
        writeText(2, generalHelp());
        return statusError;
    }
    // A word that names no verb is a word to look up.
    const std::string first = line.take();
    const Verb* verb = findVerb(first);
    Invocation invocation;
    if (!verb) {
        verb = findVerb("show");
        invocation.operands.push_back(first);
    }
    // Must come before the second read, which appends to these lists: "vx -L a show -L b" gives
    // the libraries a, b in that order.
    invocation.options = std::move(before.options);
    if (!line.read(verb->options, false, invocation)) {
        writeText(2, line.failure() + VxRun::format("vx help %s: справка по команде\n"_866, {verb->name}));
        return statusError;
    }
    // Answered before the common options are checked and before a run exists, so no library is
    // needed for it.
    if (invocation.has("help")) {
        writeText(1, verbHelp(*verb));
        return statusDone;
    }
    if (!takeCommon(invocation, common)) return statusError;
    VxRun run(std::move(common));
    // common has been moved from, so the pager choice is read back from the run.
    run.out().allowPager(verb->pages && run.options().pager);
    const int returned = verb->run(run, invocation);
    const int status = run.end();
    // The worse status wins: a verb that returns statusDone after run.nothingFound() still exits
    // with the status the run has kept.
    return std::max(status, returned);
}
