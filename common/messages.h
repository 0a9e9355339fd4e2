// Message output: the sink of every line, the builder's console sink, the error report.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/collection.h"
#include "common/errors.h"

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
};

// The active sink, installed by the driver before anything prints.
extern MessageSink* currentSink;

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

// Each LF ends a line; the rest after the last LF (possibly empty) is the last line.
// Returns the result of the last putLine, 0 as soon as one returns 0.
int putText(const char* text);
// The text printMessage would hand to putText: formatted into 256 bytes (longer output is
// cut at 255 characters), the format taken in the language of the run; its length.
int formatMessage(char (&buffer)[256], const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into 256 bytes (longer output is cut at 255 characters), then putText. The
// format is taken in the language of the run (common/texts.h).
// A formatted length below 1 outputs nothing and is returned.
int vprintMessage(const char* format, va_list args);
int printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The error report: bell, empty line, 20 asterisks, the subject, "Ошибка: <text of code>".
// A bare text is shown literally (a '%' in a file name stays as it is).
void reportError(ErrorCode code, const char* text);
// A format with its arguments: reportError (code, "Загрузка %s из %s"_866, a, b).
void reportErrorFormat(ErrorCode code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vreportError(ErrorCode code, const char* format, va_list args);
template <class... Args>
    requires(sizeof...(Args) > 0)
void reportError(ErrorCode code, const char* format, Args... args) {
    reportErrorFormat(code, format, args...);
}
