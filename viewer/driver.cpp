// The viewer's driver: reads the command line, picks the mode, shows the first screen, shuts down.
#include "viewer/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/charset.h"
#include "common/cmdline.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "viewer/app.h"
#include "viewer/helppane.h"
#include "viewer/project.h"
#include "viewer/setup.h"

namespace {

// Bits collected by scanArguments and option. Library names and -! clear noLibrary, which run
// tests to choose between loading the libraries directly and projectMode.
enum : std::uint16_t {
    lineGiven = 0x01,
    columnGiven = 0x02,
    wordGiven = 0x04,
    sourceGiven = 0x08,
    noLibrary = 0x10,
    projectNamed = 0x20,
    exportSetup = 0x40,
};

// Usage because there is nothing to do: no project found, -# without a project, no library.
constexpr int nothingToDoStatus = ErrBadParameter;

// The window needs a terminal: the one line said instead, and the status of a run that had
// nothing else against it (the statuses of the system are 0 and 247 to 255).
const char* const noTerminalText =
    "Нет терминала для окна: ввод или вывод не терминал, TERM не задан или dumb"_866;
constexpr int noTerminalStatus = 1;

// Counts the terminating zero, so a word may have at most 64 bytes.
constexpr std::size_t wordSize = 65;

// printUsage ends each entry with a line break, so an entry that begins with one leaves an empty
// line above it.
const char* const usageLines[] = {
    "[-команда] [VXLib|-!List] | [[-#|-@SetUp] file.VXP]"_866,
    "где команда:"_866,
    "-sSrcFile имя источника                -k[\"]Word[\"] поиск справки на Word"_866,
    "-lnn номер строки в SrcFile            -cnn номер колонки в SrcFile"_866,
    "-b слово из Clipboard Windows"_866,
    "\n VXLib - имя файла справочника         -!List файл список справочников"_866,
    "-@SetUp файл инициализации в проект    -#SetUp проект в файл инициализации"_866,
    " file.VXP файл проект (настройки)"_866,
    "\n Полную информацию о 'Vexor' читайте в файлах *.TXT"_866,
    "дистрибутива.\n"_866,
    "Примеры:"_866,
    "VXVIEW -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором"_866,
    "VXVIEW -@CLIB.INI   Создание/обновление проекта справочника"_866,
    "VXVIEW CLIB.VXP     Работа с проектом"_866,
    "VXVIEW -#CLIB.INI CLIB.VXP  Вывести проект в файл инициализации"_866,
};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Looks only at what follows the last dot, in either case: "clib.vxp" qualifies, "CLIB.VXP.TXT"
// does not, and "DIR.VXP\FILE" fails because its tail is longer than three characters.
bool hasProjectExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    const char* ext = dot + 1;
    return std::strlen(ext) == 3 && toUpper866(ext[0]) == 'V' && toUpper866(ext[1]) == 'X' &&
           toUpper866(ext[2]) == 'P';
}

// Frees a setup chain with all its sections.
struct SetupChainFree {
    void operator()(SetupSection* chain) const { freeSetup(chain); }
};
using SetupChain = std::unique_ptr<SetupSection, SetupChainFree>;

// One run of the viewer, from start-up to shutdown. run() walks the phases in order (start-up,
// command line, mode, first screen, key loop, shutdown); each step tells by its Next where the
// run goes on.
class ViewerRun {
public:
    ViewerRun(int argc, char** argv) : argc_(argc), argv_(argv) {}
    // Meant for one call per object: flags and buffers keep what the arguments put there and are
    // not reset at the end.
    int run();

private:
    enum class Next {
        proceed,   // on to the next step (in the command line: the next argument)
        scanEnds,  // a project name: the arguments after it are not looked at
        keyLoop,   // the window is ready: the user has it until Esc
        usage,     // nothing to do: the usage text and no window
        shutdown,  // straight to shutdown, no window (-?, an export)
        stop,      // a failure was reported: the window shows it before shutdown
        noWindow,  // the window is needed but there is no terminal for it
    };

    // An option letter (upper case) and its handler; the handler gets the option's value, or
    // null when the option takes none.
    struct OptionRule {
        char letter;
        bool takesValue;
        Next (ViewerRun::*take)(char* value);
    };
    static const OptionRule optionRules[];
    static const OptionRule* findOption(char letter);

    // Start-up: the run's objects, the screen, the state to go back to.
    void startUp();
    // What the set and the project report goes to sink from now.
    void reportTo(MessageSink& sink);

    // The command line, strictly from left to right.
    Next commandLine();
    Next argument(int& i);
    Next name(char* arg);
    Next libraryName(char* arg);
    Next helpOption(char* none);
    Next versionOption(char* none);
    Next sourceOption(char* value);
    Next lineOption(char* value);
    Next columnOption(char* value);
    Next wordOption(char* value);
    Next clipboardOption(char* value);
    Next listOption(char* value);
    Next importOption(char* value);
    Next exportOption(char* value);

    // The mode: library mode loads what the command line opened; project mode finds, opens
    // and loads a project, or exports it.
    Next chooseMode();
    bool showFirstScreenAhead();
    Next nameProject();
    Next openNamedProject();
    Next loadProject();
    Next exportProject();

    // The first screen, the key loop and the ways to shutdown.
    Next firstScreen();
    Next stopScreen();
    void keyLoop();
    void nothingToDo();
    Next needWindow(Next next);
    void noWindow();
    void shutdown();

    Next stop(ErrorCode code, const std::string& subject);
    Next stop(ErrorCode code) { return stop(code, name_); }
    bool libraryNamed() const { return !(flags_ & noLibrary); }
    void noteLibraryNamed() { flags_ &= static_cast<std::uint16_t>(~noLibrary); }

    int argc_;
    char** argv_;
    std::uint16_t flags_ = noLibrary;
    bool writeProjectAtExit_ = false;  // project mode: the run's state goes into the project
    std::int32_t line_ = 0xFFFF, column_ = 0xFFFF;
    char word_[wordSize] = "";
    std::string source_;
    std::string exportName_;  // -# has its own buffer: it never overwrites -s
    std::string name_;
    std::string savedDirectory_;          // any host path: only to go back to
    bool savedBlink_ = false;
    int status_ = 0;
    ErrorCode stopCode_ = 0;
    // Owners, declared so that they go in the order shutdown() releases them: the setup
    // chains, the project, the libraries, the application.
    std::unique_ptr<ViewerApp> app_;
    std::unique_ptr<LibrarySet> set_;
    std::unique_ptr<ProjectFile> project_;
    SetupChain exportHead_;               // the sections added by -#
    SetupSection* export_ = nullptr;      // the last of them: the export starts there
    SetupChain imported_;                 // the chain read by -@
};

const ViewerRun::OptionRule ViewerRun::optionRules[] = {
    {'?', false, &ViewerRun::helpOption},     {'H', false, &ViewerRun::helpOption},
    {'S', true, &ViewerRun::sourceOption},    {'L', true, &ViewerRun::lineOption},
    {'C', true, &ViewerRun::columnOption},    {'K', true, &ViewerRun::wordOption},
    {'B', true, &ViewerRun::clipboardOption}, {'!', true, &ViewerRun::listOption},
    {'@', true, &ViewerRun::importOption},    {'#', true, &ViewerRun::exportOption},
};

const ViewerRun::OptionRule* ViewerRun::findOption(char letter) {
    for (const OptionRule& rule : optionRules)
        if (rule.letter == letter) return &rule;
    return nullptr;
}

ViewerRun::Next ViewerRun::stop(ErrorCode code, const std::string& subject) {
    stopCode_ = code;
    reportError(*app_, code, shownName(*app_, subject).c_str());
    return Next::stop;
}

void ViewerRun::startUp() {
    // The run reports to the application, which shows the set.
    app_ = std::make_unique<ViewerApp>(nullptr);
    set_ = std::make_unique<LibrarySet>(*app_);
    app_->libraries = set_.get();
    // A viewer stays open for long: it locks its libraries only to read and to write back.
    set_->holding = LockHolding::writeBackAtClose;
    savedBlink_ = (getCell(0, 0).byte() & 0x80) != 0;
    setBlink(0);
    name_.clear();
    savedDirectory_ = currentDirectory();
}

void ViewerRun::reportTo(MessageSink& sink) {
    set_->setMessages(sink);
    if (project_) project_->setMessages(sink);
}

ViewerRun::Next ViewerRun::commandLine() {
    for (int i = 1; i < argc_; ++i) {
        Next next = argument(i);
        if (next == Next::scanEnds) break;
        if (next != Next::proceed) return next;
    }
    return Next::proceed;
}

// One argument at i; an option that takes its value from the next argument moves i on.
ViewerRun::Next ViewerRun::argument(int& i) {
    char* arg = argv_[i];
    switch (longOption(arg)) {
    case LongOption::help: return helpOption(nullptr);
    case LongOption::version: return versionOption(nullptr);
    case LongOption::none: break;
    }
    if (!isOptionArgument(arg)) return name(arg);
    char letter = toUpper866(arg[1]);
    if (letter == 0) return stop(ErrBadParameter);
    const OptionRule* rule = findOption(letter);
    if (!rule) {
        // An unknown letter: the argument from the letter on is a name. Alone and last it is
        // still an option whose value is missing.
        if (arg[2] == 0 && i + 1 >= argc_) return stop(ErrBadParameter);
        return name(arg + 1);
    }
    if (!rule->takesValue) return (this->*rule->take)(nullptr);
    char* value = arg + 2;
    if (*value == 0) {
        if (i + 1 >= argc_) return stop(ErrBadParameter);
        value = argv_[++i];
    }
    return (this->*rule->take)(value);
}

ViewerRun::Next ViewerRun::name(char* arg) {
    strUpper866(arg);
    name_ = arg;
    if (hasProjectExtension(name_.c_str())) {
        flags_ |= projectNamed;
        return Next::scanEnds;
    }
    return libraryName(arg);
}

ViewerRun::Next ViewerRun::libraryName(char* arg) {
    std::string full;
    if (!locateFile(name_.c_str(), full)) return stop(ErrNotFound);
    stripTrailingDot(full.data());
    noteLibraryNamed();
    Library* library = set_->openLibrary(full.c_str(), nullptr);
    if (!library) return stop(ErrNotFound);
    if (ErrorCode status = library->takeStatus()) return stop(status);
    return Next::proceed;
}

ViewerRun::Next ViewerRun::helpOption(char*) {
    printUsage(argv_[0]);
    return Next::shutdown;
}

ViewerRun::Next ViewerRun::versionOption(char*) {
    writeStdout(versionLine("vxview").c_str());
    writeStdout("\n");
    return Next::shutdown;
}

ViewerRun::Next ViewerRun::sourceOption(char* value) {
    // Resolved as typed: of two files whose names differ only in case, the one typed.
    const bool found = locateSource(value, source_);
    stripTrailingDot(source_.data());
    source_.resize(std::strlen(source_.c_str()));
    if (!found) return stop(ErrNotFound, source_);
    flags_ |= sourceGiven;
    return Next::proceed;
}

ViewerRun::Next ViewerRun::lineOption(char* value) {
    line_ = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
    flags_ |= lineGiven;
    return Next::proceed;
}

ViewerRun::Next ViewerRun::columnOption(char* value) {
    column_ = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
    flags_ |= columnGiven;
    return Next::proceed;
}

ViewerRun::Next ViewerRun::wordOption(char* value) {
    const std::string word = cp866::fromArgument(value);
    if (word.size() >= wordSize) {
        reportError(*app_, ErrOutOfRange, word.c_str());  // reported and ignored; the scan goes on
        return Next::proceed;
    }
    std::strcpy(word_, word.c_str());
    flags_ |= wordGiven;
    return Next::proceed;
}

// The value is taken by the common rule and not used.
ViewerRun::Next ViewerRun::clipboardOption(char*) {
    if (clipboardWord(word_, static_cast<int>(wordSize))) flags_ |= wordGiven;
    return Next::proceed;
}

ViewerRun::Next ViewerRun::listOption(char* value) {
    openLibraryList(value, *set_);
    noteLibraryNamed();
    return Next::proceed;
}

ViewerRun::Next ViewerRun::importOption(char* value) {
    imported_.reset(readSetup(*app_, value));  // the last -@ is the one imported
    SetupSection* chain = imported_.get();
    const char* named = setupValue(chain, "Setup project", "Project");
    if (named && *named) {
        name_ = named;
        strUpper866(name_.data());
        flags_ |= projectNamed;
        return Next::proceed;
    }
    // No project named: NAME.VXP beside the setup file. One that could not be read here
    // is not looked for along PATH, so no project is ever made in a PATH directory.
    if (!chain && !fileExists(value)) return stop(ErrNotFound, value);
    strUpper866(value);
    std::string derived;
    if (!locateFile(value, derived)) return stop(ErrNotFound, value);
    std::size_t base = derived.size() - std::strlen(baseName(derived.c_str()));
    std::size_t dot = derived.find_last_of('.');
    if (dot != std::string::npos && dot >= base) derived.resize(dot);
    derived += ".VXP";
    name_ = derived;
    flags_ |= projectNamed;
    return Next::proceed;
}

ViewerRun::Next ViewerRun::exportOption(char* value) {
    exportName_ = value;
    SetupSection* section = addSection("Setup project", exportHead_.get());
    if (section) {
        if (!exportHead_) exportHead_.reset(section);
        export_ = section;
        flags_ |= exportSetup;
    }
    return Next::proceed;
}

// No library named: the run works on a project, and writes its state back into it at exit.
ViewerRun::Next ViewerRun::chooseMode() {
    if (libraryNamed()) {
        if (!showFirstScreenAhead()) set_->loadAll();
        return Next::proceed;
    }
    writeProjectAtExit_ = true;
    Next next = nameProject();
    // A named project is shown in the window unless it is exported: without a terminal it
    // is not even opened, so a new one is not created.
    if (next == Next::proceed && (flags_ & projectNamed) && !(flags_ & exportSetup))
        next = needWindow(next);
    if (next == Next::proceed) next = openNamedProject();
    if (next == Next::proceed) next = loadProject();
    return next;
}

// The project named on the command line or by -@, else the only one of the directory.
ViewerRun::Next ViewerRun::nameProject() {
    if (!imported_ && !exportHead_ && !(flags_ & projectNamed)) {
        if (!findSingleProject(name_)) return Next::usage;
    }
    if ((flags_ & exportSetup) && !(flags_ & projectNamed)) return Next::usage;
    if (name_.empty()) return Next::usage;
    return Next::proceed;
}

ViewerRun::Next ViewerRun::openNamedProject() {
    // The project's directory stays current for the run: relative library names in the
    // project and the setup file are taken from there.
    const char* fileName = name_.c_str();
    const char* last = nullptr;
    for (const char* p = name_.c_str(); *p; ++p)
        if (isSeparator(*p)) last = p;
    if (last) {
        std::string directory(name_.c_str(), static_cast<std::size_t>(last - name_.c_str()));
        if (directory.empty() || directory.back() == ':') directory += '\\';
        if (!changeDirectory(directory.c_str())) return stop(ErrNotFound);
        fileName = last + 1;
    }
    project_.reset(openProject(*app_, fileName));
    if (!project_) return stop(ErrNoMemory);
    if (ErrorCode status = project_->takeStatus()) return stop(status);
    return Next::proceed;
}

// The view from the project; the libraries from the setup file (-@) or from the project.
ViewerRun::Next ViewerRun::loadProject() {
    loadViewFromProject(*app_, *project_);
    static_cast<void>(project_->takeStatus());  // reported by the reader
    if (imported_ && !(flags_ & exportSetup)) {
        loadFromSetup(*set_, imported_.get());
        loadViewFromSetup(*app_, imported_.get());
        set_->loadAll();
    } else {
        loadFromProject(*set_, *project_);
        static_cast<void>(project_->takeStatus());  // reported by the reader
        if (flags_ & exportSetup) return exportProject();
    }
    project_->clearSections(0);
    return Next::proceed;
}

ViewerRun::Next ViewerRun::exportProject() {
    addKey(*app_, "Project", name_.c_str(), export_);
    saveToSetup(*set_, export_);
    saveViewToSetup(*app_, export_);
    ErrorCode failure = 0;
    if (!writeSetup(*app_, export_, exportName_.c_str(), &failure)) return stop(failure, exportName_);
    return Next::shutdown;
}

// On a terminal, the first screen is shown from the entries it needs while the rest of the
// index is still unread: the entry of the word asked for, or the first entries of the index.
// The whole load follows before the first key, and a fresh window then makes the first screen
// again from it, so that the run goes on exactly as if it had been loaded first; the screen
// it gives is the one already shown. False, with nothing loaded, when that cannot be had.
bool ViewerRun::showFirstScreenAhead() {
    if (!terminalUsable() || app_->pane->text().lineCount() != 1 || app_->pane->text().lineAt(1).length != 0) return false;
    if (set_->homeWord || (set_->flags & LibrarySet::historyShown)) return false;
    const std::uint16_t place = lineGiven | columnGiven | sourceGiven;
    bool loaded = false;
    // The word under the cursor, once found, stands as the word given: it is not read again.
    if (!(flags_ & wordGiven) && (flags_ & place) == place &&
        wordAtPosition(*app_, source_.c_str(), line_, column_, word_, static_cast<int>(wordSize), app_->settings.wordDelimiters))
        flags_ |= wordGiven;
    if (flags_ & wordGiven) {
        loaded = set_->loadWordOnly(word_);
    } else if (!(flags_ & place)) {
        // Each line of the window may be an entry: at most as many as the screen has rows.
        loaded = set_->loadIndexHead(std::max<std::size_t>(screenRows, 1));
    }
    if (!loaded) return false;
    if (firstScreen() == Next::keyLoop) {
        app_->drawForFirstKey();
        screenUpdate();
    }
    app_.reset();
    app_ = std::make_unique<ViewerApp>(set_.get());
    reportTo(*app_);
    set_->loadAll();
    return true;
}

ViewerRun::Next ViewerRun::firstScreen() {
    if (set_->libraries.count() == 0 && !(flags_ & projectNamed)) return Next::usage;
    app_->redrawFrame();
    const std::uint16_t place = lineGiven | columnGiven | sourceGiven;
    if (flags_ & wordGiven) {
        app_->showWord(word_, ViewerApp::forceShow);
    } else if ((flags_ & place) == place) {
        const char* delimiters = app_->settings.wordDelimiters;
        if (!wordAtPosition(*app_, source_.c_str(), line_, column_, word_, static_cast<int>(wordSize), delimiters)) word_[0] = 0;
        app_->showWord(word_, ViewerApp::forceShow);
    } else if (flags_ & place) {
        putText(*app_, localText("Введите: "_866));
        if (!(flags_ & lineGiven)) putText(*app_, localText("# строки "_866));
        if (!(flags_ & columnGiven)) putText(*app_, localText("# колонки "_866));
        if (!(flags_ & sourceGiven)) putText(*app_, localText("имя источника"_866));
        app_->pane->goTop();
    } else {
        if (set_->flags & LibrarySet::historyShown)
            set_->showHistory(*app_, false);
        else
            set_->showCurrent(*app_, false);
        app_->restoreView();
    }
    status_ = 0;
    return Next::keyLoop;
}

// The report of the failure that stopped the run stays on the screen until Esc.
ViewerRun::Next ViewerRun::stopScreen() {
    status_ = stopCode_;
    app_->redrawFrame();
    app_->pane->goTop();
    return Next::keyLoop;
}

void ViewerRun::keyLoop() { app_->show(); }

// next when the window can be shown, otherwise noWindow.
ViewerRun::Next ViewerRun::needWindow(Next next) { return terminalUsable() ? next : Next::noWindow; }

// Nothing is shown and the project stays as it is; a failure that stopped the run keeps its
// code.
void ViewerRun::noWindow() {
    writeStderr(localText(noTerminalText));
    writeStderr("\n");
    writeProjectAtExit_ = false;
    if (project_) project_->leaveUnwritten();
    if (status_ == 0) status_ = noTerminalStatus;
}

void ViewerRun::nothingToDo() {
    printUsage(argv_[0]);
    status_ = nothingToDoStatus;
}

void ViewerRun::shutdown() {
    if (project_ && writeProjectAtExit_) {
        saveToProject(*set_, *project_);
        saveViewToProject(*app_, *project_);
    }
    imported_.reset();
    exportHead_.reset();
    export_ = nullptr;
    // What the libraries and the project report while they are written at exit is kept in a
    // console sink and shown on the user's screen once the terminal is given back.
    ConsoleSink exitSink;
    exitSink.nameForm = NameForm::hostWhereEnglish;
    reportTo(exitSink);
    // A project or a library that could not be written is the run's failure, as in the
    // builder, unless one stopped the run before.
    ErrorCode writeFailure = 0;
    if (project_) {
        static_cast<void>(project_->takeStatus());  // what the savers met, they reported
        if (!project_->saveProject()) writeFailure = project_->takeStatus();
        project_->leaveUnwritten();  // written once: the deletion writes nothing more
    }
    project_.reset();
    if (ErrorCode code = set_->closeLibraries(); code && !writeFailure) writeFailure = code;
    set_.reset();
    app_.reset();
    if (writeFailure && (status_ == 0 || status_ == noTerminalStatus)) status_ = writeFailure;
    changeDirectory(savedDirectory_.c_str());
    if (!savedBlink_) setBlink(1);
    screenRestore();
    exitSink.show();
}

int ViewerRun::run() {
    startUp();
    Next next = commandLine();
    if (next == Next::proceed) next = chooseMode();
    if (next == Next::proceed) next = firstScreen();
    if (next == Next::stop) next = stopScreen();
    if (next == Next::keyLoop) next = needWindow(next);
    if (next == Next::keyLoop)
        keyLoop();
    else if (next == Next::usage)
        nothingToDo();
    else if (next == Next::noWindow)
        noWindow();
    shutdown();
    return status_;
}

}  // namespace

bool findSingleProject(std::string& name) {
    FindData found;
    if (!dosFindFirst("*.VXP", AttrHidden, found)) return false;
    std::string first = found.name;
    int matches = 1;
    while (matches < 2 && dosFindNext(found)) ++matches;
    std::string full = currentDirectory();
    if (full.empty() || full.back() != '\\') full += '\\';
    full += first;
    name = full;
    return matches == 1;
}

void printUsage(const char* argv0) {
    writeStdout("Vexor\n");
    writeStdout(programName(argv0));
    writeStdout(" ");
    for (const char* text : usageLines) {
        writeStdout(localText(text));
        writeStdout("\n");
    }
}

int runViewer(int argc, char** argv) {
    ViewerRun run(argc, argv);
    return run.run();
}
