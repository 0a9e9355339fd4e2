// The frame of a vxbuild run: arguments, the usage text, the end of the run and its status.
#include "builder/frame.h"

#include "builder/options.h"
#include "common/charset.h"
#include "common/messages.h"
#include "platform/console.h"
#include "platform/cp866.h"

std::uint16_t requestFlags = 0;
std::int16_t runStatus = 0;

const char* const builderBanner =
    "\nVXBUILD 1.04  Построитель справочников Vexor. (c) Команда Vexor"_866;

namespace {

const char* const usageLines[] = {
    "[-@Spec] [-команда VXLib|-!List]"_866,
    "где"_866,
    " VXLib имя файла справочника"_866,
    "-@Spec файл описания спецификации     -!List файл список справочников"_866,
    "команда:"_866,
    "-a создать/обновить спецификацию      -r обновить все ссылки"_866,
    "-i информация об справочнике          -o листинг источников"_866,
    "-u обновить/добавить ссылки SrcFile   -d удалить ссылки на SrcFile"_866,
    "-p склеить справочники из списка      -fFileName вывод справки в FileName"_866,
    "-sSrcFile имя источника               -s!ListSrc файл список источников"_866,
    "-k[\"]Word[\"] поиск справки на Word    -b слово из Clipboard Windows"_866,
    "-lnn номер строки в SrcFile           -cnn номер колонки в SrcFile"_866,
    "\n Полную информацию о 'Vexor' читайте в файлах *.TXT"_866,
    " дистрибутива."_866,
    "Примеры:"_866,
    "VXBUILD -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором"_866,
    "VXBUILD -u -s!asm.lst ASMREF.QZ  Обновить ссылки на файлы из списка asm.lst"_866,
    "VXBUILD -@CSPEC.QZ -a CLIB.QZ    Создать/изменить спецификацию CLIB.QZ"_866,
};

// The letters that take no argument and the flag each sets (0: the usage text).
struct FlagLetter {
    char letter;
    std::uint16_t flag;
};
// Letters are upper case because readArgument upper-cases the typed one before comparing. A letter
// not listed here takes a value and goes to handleOption.
const FlagLetter flagLetters[] = {
    {'?', 0},          {'H', 0},          {'U', doUpdate}, {'D', doDelete},
    {'O', doListing},  {'I', doInfo},     {'R', doRefresh}, {'P', doMerge},
};

void writeLine(const char* text) {
    writeStdout(text);
    writeStdout("\n");
}

// One argument; false ends the run.
bool readArgument(char* argument, Arguments& rest) {
    // Arguments take effect in order: a library name is opened here at once, and a leading '/'
    // marks an option just as '-' does.
    if (argument[0] != '-' && argument[0] != '/') return handleLibraryName(argument);
    if (argument[1] == '\0') return failRun(ErrBadParameter, "");
    char letter = toUpper866(argument[1]);
    for (const FlagLetter& f : flagLetters) {
        if (f.letter != letter) continue;
        if (f.flag == 0) {
            printUsage(rest.programPath());
            return false;
        }
        // Flags add up, so one run can do several operations; text behind the letter is ignored,
        // and -update acts as -u.
        requestFlags |= f.flag;
        return true;
    }
    // The value may be attached or be the next argument: -l12 and -l 12 both pass 12. The next one
    // is taken even if it starts with a dash.
    char* value = argument + 2;
    if (*value == '\0') {
        if (rest.atEnd()) return failRun(ErrBadParameter, argument + 1);
        value = rest.take();
    }
    return handleOption(letter, value, argument + 1, rest);
}

}  // namespace

void printUsage(const char* programPath) {
    writeLine(builderBanner);
    writeLine("Создание и обработка Vexor"_866);
    // No line break here: the first usage line continues behind the program's name.
    writeStdout(programName(programPath));
    writeStdout(" ");
    for (const char* line : usageLines) writeLine(line);
}

bool failRun(ErrorCode code, const char* text) {
    reportError(code, text);
    runStatus = code;
    return false;
}

int runBuilder(int argc, char** argv) {
    if (argc < 2) {
        printUsage(argc > 0 && argv[0] ? argv[0] : "vxbuild");
        return 0;
    }
    requestFlags = 0;
    runStatus = 0;
    // The sink must be in place before arguments are read, since their handlers report through
    // currentSink.
    ConsoleSink* sink = new ConsoleSink;
    currentSink = sink;
    createRunState();

    Arguments rest(argc, argv);
    bool going = true;
    while (going && !rest.atEnd()) going = readArgument(rest.take(), rest);
    // A failed argument skips the operations but not what follows: reports are still shown and
    // libraries already opened are released.
    if (going) performOperations(argv[0]);

    sink->show();
    // Marks where the shown lines end, so that those added by releaseRunState can be told apart:
    // with 10 here and 12 afterwards, items 11 and 12 are written directly.
    std::int32_t shown = sink->lines().count();
    releaseRunState();
    // Reports made while the libraries were written back would otherwise be lost.
    for (std::int32_t i = shown + 1; i <= sink->lines().count(); ++i)
        writeLine(static_cast<const char*>(sink->lines().itemAt(i)));
    currentSink = nullptr;
    delete sink;
    // Read last because releaseRunState can still set runStatus when a library fails to close.
    return exitStatus(runStatus);
}
