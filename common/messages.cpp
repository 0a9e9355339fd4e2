// Message output: the sink of every line, the builder's console sink, the error report.
#include "common/messages.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/texts.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"

// A program without the engine has no keyword entries to list; the engine's own
// definition replaces this one.
[[gnu::weak]] const char* keywordText(const KeywordEntry&) { return ""; }

ConsoleSink::ConsoleSink() : lines_(freeItem, true) {}

ConsoleSink::~ConsoleSink() = default;

int ConsoleSink::putLine(const char* text) {
    char* copy = copyText(text);
    if (!copy) return 0;
    // Inserting after the last item keeps the lines in the order they came, which show and the
    // indexes in sourceForms_ rely on.
    lines_.last();
    if (!lines_.insertAfter(copy)) {
        // The collection did not take the copy, so it still belongs to this function.
        freeItem(copy);
        return 0;
    }
    return 1;
}

int ConsoleSink::putEntry(const KeywordEntry& entry) { return putLine(keywordText(entry)); }

int ConsoleSink::putSourceLine(const char* text, const char* sourceForm) {
    try {
        // The count before the line is added is the index the line will get: with 3 lines held,
        // the form is kept under 3 and the line becomes the fourth. Recording the form first means
        // a failure here leaves lines_ untouched.
        sourceForms_.emplace_back(static_cast<std::size_t>(lines_.count()), sourceForm);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (putLine(text)) return 1;
    // The line was not stored, so its form goes too; otherwise the next line would take the same
    // index and be shown with these bytes.
    sourceForms_.pop_back();
    return 0;
}

int ConsoleSink::show() {
    // With no source forms held, the output is not asked about UTF-8 and every line goes out as
    // CP866.
    const bool utf8 = !sourceForms_.empty() && stdoutTakesUtf8();
    auto form = sourceForms_.begin();
    // Gathered in large writes: an index can hold hundreds of thousands of lines.
    std::string out;
    std::size_t index = 0;
    for (CollectionIterator it(lines_, false); it.valid(); it.next(), ++index) {
        // putSourceLine appends forms under growing indexes, so one cursor moving along with the
        // lines finds each form without a search.
        if (utf8 && form != sourceForms_.end() && form->first == index) {
            // A source's own UTF-8 line goes out as it is, nothing lost to CP866.
            writeStdout(out.data(), out.size());
            // The lines gathered so far had to go out ahead of this one to keep the order;
            // clearing them prevents a second write.
            out.clear();
            std::string line = form->second + '\n';
            writeStdoutUtf8(line.data(), line.size());
            ++form;
            continue;
        }
        out += static_cast<const char*>(it.current());
        out += '\n';
        // The size is checked after a whole line, so a write may exceed 65536 bytes but does not
        // split a line.
        if (out.size() >= 65536) {
            writeStdout(out.data(), out.size());
            out.clear();
        }
    }
    writeStdout(out.data(), out.size());
    return 1;
}

void MessageSink::lockWaited(const char* dosName) {
    const char* format = localText("Ожидание: %s занят другой программой\n"_866);
    std::string line(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, dosName)), '\0');
    // The first call only measured; this one writes the text, its NUL falling on the string's own
    // terminator.
    std::snprintf(line.data(), line.size() + 1, format, dosName);
    writeStderr(line.c_str());
}

int putText(MessageSink& sink, const char* text) {
    std::string line;
    const char* start = text;
    // Two line feeds in a row give an empty line between them: "a\n\nb" is put as "a", "" and "b".
    for (const char* end = std::strchr(start, '\n'); end; end = std::strchr(start, '\n')) {
        line.assign(start, end);
        if (!sink.putLine(line.c_str())) return 0;
        start = end + 1;
    }
    return sink.putLine(start);
}

namespace {

int vformatMessage(char (&buffer)[256], const char* format, va_list args) {
    // The result is the length vsnprintf reports for the whole text, so it can exceed the 255
    // characters kept in the buffer.
    return std::vsnprintf(buffer, sizeof buffer, localText(format), args);
}

}  // namespace

int formatMessage(char (&buffer)[256], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vformatMessage(buffer, format, args);
    va_end(args);
    return length;
}

int vprintMessage(MessageSink& sink, const char* format, va_list args) {
    char buffer[256];
    int length = vformatMessage(buffer, format, args);
    // An empty text stops here because putText would turn it into one empty line.
    if (length < 1) return length;
    return putText(sink, buffer);
}

namespace {

std::string vformatWhole(const char* format, va_list args) {
    va_list again;
    // The measuring call uses up args, so the writing call needs its own copy, taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, localText(format), args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, localText(format), again);
    va_end(again);
    return text;
}

}  // namespace

std::string formatWhole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatWhole(format, args);
    va_end(args);
    return text;
}

int printWhole(MessageSink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vformatWhole(format, args);
    va_end(args);
    // A failed format and an empty result both arrive as an empty string and give 0.
    return text.empty() ? 0 : putText(sink, text.c_str());
}

int printMessage(MessageSink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vprintMessage(sink, format, args);
    va_end(args);
    return result;
}

namespace {

void reportStart(MessageSink& sink) {
    soundBell();
    putText(sink, "\n********************");
}

void reportEnd(MessageSink& sink, ErrorCode code) { printMessage(sink, "Ошибка: %s"_866, errorText(code)); }

}  // namespace

// The subject names what failed, often a file, whose name has no length limit: it is never cut.
void reportError(MessageSink& sink, ErrorCode code, const char* text) {
    if (sink.putReport(code, text)) return;
    reportStart(sink);
    printWhole(sink, "%s", text);
    reportEnd(sink, code);
}

void vreportError(MessageSink& sink, ErrorCode code, const char* format, va_list args) {
    const std::string subject = vformatWhole(format, args);
    if (sink.putReport(code, subject.c_str())) return;
    reportStart(sink);
    // An empty subject adds no line, just as printWhole adds none in reportError.
    if (!subject.empty()) putText(sink, subject.c_str());
    reportEnd(sink, code);
}

void reportErrorFormat(MessageSink& sink, ErrorCode code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vreportError(sink, code, format, args);
    va_end(args);
}
