// Message output: the sink of every line, the builder's console sink, the error report.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/collection.h"
#include "common/errors.h"
#include "common/paths.h"

class KeywordEntry;
// The keyword text of an entry, defined by the engine.
const char* keywordText(const KeywordEntry& entry);

// A keyword listing handed to a sink whole: the entries in order, and the heading lines
// that go before some of them. It is the same stream of lines that putEntry for each entry
// would give, the headings printed through printMessage ("%c") in front of their entries.
struct ListingHeading {
    std::size_t before;  // index in entries of the entry the heading comes before
    char letter;
};
struct KeywordListing {
    std::vector<const KeywordEntry*> entries;
    std::vector<ListingHeading> headings;  // in the order of before
    bool sorted = false;  // the entries are in the order of the sorted keyword collection
    bool lineFeeds = true;  // an entry's text may hold a line feed; false when none does
};

class MessageSink : public Object {
public:
    // One line without its line end; non-zero to go on, 0 to ask the caller to stop.
    virtual int putLine(const char* text) = 0;
    // One keyword of an index listing; non-zero to go on, 0 to stop the listing.
    virtual int putEntry(const KeywordEntry& entry) = 0;
    // Called once by the driver after all work; presents what was received.
    virtual int show() = 0;
    // A line of a source that was UTF-8 text: text is its CP866 form, as putLine takes it,
    // sourceForm the source's own bytes. A sink that shows CP866 takes text alone.
    virtual int putSourceLine(const char* text, const char* sourceForm) {
        (void)sourceForm;
        return putLine(text);
    }
    // Whether putListing may be given the next listing instead of its lines one by one.
    virtual bool takesListing() const { return false; }
    // Takes a whole listing (its contents may be moved out); only after takesListing.
    virtual void putListing(KeywordListing& listing) { (void)listing; }
    // An error report as one piece: the code and its subject (CP866, lines parted by LF).
    // False (the default) has reportError put the report's lines instead, bell and all.
    virtual bool putReport(ErrorCode code, const char* subject) {
        (void)code;
        (void)subject;
        return false;
    }
    // A library's lock has been waited for about a second (its DOS name); by default the
    // notice goes to standard error, where it is seen while the output is still held.
    virtual void lockWaited(const char* dosName);

    // How the names of files are shown in what this sink is given.
    NameForm nameForm = NameForm::dos;
};

// A full DOS name as the reader of sink is shown it (common/paths.h).
inline std::string shownName(const MessageSink& sink, const char* dosName) {
    return shownName(dosName, sink.nameForm);
}
inline std::string shownName(const MessageSink& sink, const std::string& dosName) {
    return shownName(dosName.c_str(), sink.nameForm);
}

// Takes no line: where a run's messages go nowhere, every putText gives 0.
class SilentSink : public MessageSink {
public:
    int putLine(const char*) override { return 0; }
    int putEntry(const KeywordEntry&) override { return 0; }
    int show() override { return 1; }
};

// Holds every line until show writes them all to standard output.
class ConsoleSink : public MessageSink {
public:
    ConsoleSink();
    ~ConsoleSink() override;
    int putLine(const char* text) override;
    int putEntry(const KeywordEntry& entry) override;
    int show() override;
    // Keeps the source's own bytes too: show writes them wherever the output takes UTF-8.
    int putSourceLine(const char* text, const char* sourceForm) override;
    const Collection& lines() const { return lines_; }

private:
    Collection lines_;
    // The source forms of UTF-8 lines, by the index of their line in lines_.
    std::vector<std::pair<std::size_t, std::string>> sourceForms_;
};

// The functions below put their lines to the sink of the run that calls them.
// Each LF ends a line; the rest after the last LF (possibly empty) is the last line.
// Returns the result of the last putLine, 0 as soon as one returns 0.
int putText(MessageSink& sink, const char* text);
// The text printMessage would hand to putText: formatted into 256 bytes (longer output is
// cut at 255 characters), the format taken in the language of the run; its length.
int formatMessage(char (&buffer)[256], const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into 256 bytes (longer output is cut at 255 characters), then putText. The
// format is taken in the language of the run (common/texts.h).
// A formatted length below 1 outputs nothing and is returned.
int vprintMessage(MessageSink& sink, const char* format, va_list args);
int printMessage(MessageSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A message that carries names, which have no length limit: formatted whole, never cut, the
// format taken in the language of the run. Within 255 characters the text of printMessage.
std::string formatWhole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// putText of formatWhole; the result as printMessage gives it.
int printWhole(MessageSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The error report: bell, empty line, 20 asterisks, the subject, "Ошибка: <text of code>".
// A bare text is shown literally (a '%' in a file name stays as it is). The subject is
// formatted whole (formatWhole), as it may name a file.
void reportError(MessageSink& sink, ErrorCode code, const char* text);
// A format with its arguments: reportError (sink, code, "Загрузка %s из %s"_866, a, b).
void reportErrorFormat(MessageSink& sink, ErrorCode code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void vreportError(MessageSink& sink, ErrorCode code, const char* format, va_list args);
template <class... Args>
    requires(sizeof...(Args) > 0)
void reportError(MessageSink& sink, ErrorCode code, const char* format, Args... args) {
    reportErrorFormat(sink, code, format, args...);
}
