// The frame of a vxbuild run: the arguments read in order, the end of the run and its status.
#include "builder/frame.h"

#include <cstdint>

#include "builder/options.h"
#include "builder/usage.h"
#include "common/charset.h"
#include "common/cmdline.h"
#include "common/messages.h"
#include "platform/terminal/console.h"

namespace {

// What an argument is. Every form of argument is told apart here, before anything acts on it.
enum class ArgumentKind {
    libraryName,  // does not begin with '-' or '/', or names an existing host path with '/'
    bareSwitch,   // "-" or "/" alone
    usage,        // -?, -h and --help
    version,      // --version
    flag,         // a letter that takes no argument: sets its request flag
    valued,       // any other letter: takes the rest of the argument, or the next one
};

struct ArgumentForm {
    ArgumentKind kind;
    char letter = 0;          // upper-cased; for flag and valued
    std::uint16_t flag = 0;   // for flag
};

// The letters that take no argument.
const ArgumentForm bareLetters[] = {
    {ArgumentKind::usage, '?'},           {ArgumentKind::usage, 'H'},
    {ArgumentKind::flag, 'U', doUpdate},  {ArgumentKind::flag, 'D', doDelete},
    {ArgumentKind::flag, 'O', doListing}, {ArgumentKind::flag, 'I', doInfo},
    {ArgumentKind::flag, 'R', doRefresh}, {ArgumentKind::flag, 'P', doMerge},
    {ArgumentKind::flag, 'M', relativeNames},
};

ArgumentForm classify(const char* argument) {
    switch (longOption(argument)) {
    case LongOption::help:
        return {ArgumentKind::usage};
    case LongOption::version:
        return {ArgumentKind::version};
    case LongOption::none:
        break;
    }
    if (!isOptionArgument(argument)) return {ArgumentKind::libraryName};
    if (argument[1] == '\0') return {ArgumentKind::bareSwitch};
    const char letter = toUpper866(argument[1]);
    for (const ArgumentForm& form : bareLetters)
        if (form.letter == letter) return form;
    return {ArgumentKind::valued, letter};
}

// Lines on standard error: where a report goes once standard output has failed.
class ErrorOutputSink : public MessageSink {
public:
    int putLine(const char* text) override { return writeStderr(text) && writeStderr("\n"); }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
};

// One argument; false ends the run.
bool readArgument(BuilderRun& run, char* argument, Arguments& rest) {
    const ArgumentForm form = classify(argument);
    switch (form.kind) {
    case ArgumentKind::libraryName:
        return run.libraryName(argument);
    case ArgumentKind::bareSwitch:
        return run.fail(ErrBadParameter, "");
    case ArgumentKind::usage:
        printUsage(rest.programPath());
        return false;
    case ArgumentKind::version:
        writeLine(versionLine("vxbuild").c_str());
        return false;
    case ArgumentKind::flag:
        run.request(form.flag);
        return true;
    case ArgumentKind::valued:
        break;
    }
    char* value = argument + 2;
    if (*value == '\0') {
        if (rest.atEnd()) return run.fail(ErrBadParameter, argument + 1);
        value = rest.take();
    }
    return run.option(form.letter, value, argument + 1, rest);
}

}  // namespace

int runBuilder(int argc, char** argv) {
    if (argc < 2) {
        printUsage(argc > 0 && argv[0] ? argv[0] : "vxbuild");
        return 0;
    }
    ConsoleSink sink;
    std::int32_t shown = 0;
    std::int16_t status = 0;
    {
        BuilderRun run(sink);
        Arguments rest(argc, argv);
        bool going = true;
        while (going && !rest.atEnd()) going = readArgument(run, rest.take(), rest);
        if (going) run.performOperations(argv[0]);

        sink.show();
        shown = sink.lines().count();
        status = run.release();
    }
    // Reports made while the libraries were written back would otherwise be lost.
    for (std::int32_t i = shown + 1; i <= sink.lines().count(); ++i)
        writeLine(static_cast<const char*>(sink.lines().itemAt(i)));
    // A full disk or a closed pipe took what was written: the run did not do its work.
    if (standardOutputFailed()) {
        ErrorOutputSink errors;
        reportError(errors, ErrIo, "");
        if (status == 0) status = ErrIo;
    }
    return exitStatus(status);
}
