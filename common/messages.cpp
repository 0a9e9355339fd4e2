// Message output: the sink of every line, the builder's console sink, the error report.
#include "common/messages.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/texts.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"

MessageSink* currentSink = nullptr;

// A program without the engine has no keyword entries to list; the engine's own
// definition replaces this one.
[[gnu::weak]] const char* keywordText(const KeywordEntry&) { return ""; }

ConsoleSink::ConsoleSink() : lines_(freeItem, true) {}

ConsoleSink::~ConsoleSink() = default;

int ConsoleSink::putLine(const char* text) {
    char* copy = copyText(text);
    if (!copy) return 0;
    lines_.last();
    if (!lines_.insertAfter(copy)) {
        freeItem(copy);
        return 0;
    }
    return 1;
}

int ConsoleSink::putEntry(const KeywordEntry& entry) { return putLine(keywordText(entry)); }

int ConsoleSink::putSourceLine(const char* text, const char* sourceForm) {
    try {
        sourceForms_.emplace_back(static_cast<std::size_t>(lines_.count()), sourceForm);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (putLine(text)) return 1;
    sourceForms_.pop_back();
    return 0;
}

int ConsoleSink::show() {
    const bool utf8 = !sourceForms_.empty() && stdoutTakesUtf8();
    auto form = sourceForms_.begin();
    // Gathered in large writes: an index can hold hundreds of thousands of lines.
    std::string out;
    std::size_t index = 0;
    for (CollectionIterator it(lines_, false); it.valid(); it.next(), ++index) {
        if (utf8 && form != sourceForms_.end() && form->first == index) {
            // A source's own UTF-8 line goes out as it is, nothing lost to CP866.
            writeStdout(out.data(), out.size());
            out.clear();
            std::string line = form->second + '\n';
            writeStdoutUtf8(line.data(), line.size());
            ++form;
            continue;
        }
        out += static_cast<const char*>(it.current());
        out += '\n';
        if (out.size() >= 65536) {
            writeStdout(out.data(), out.size());
            out.clear();
        }
    }
    writeStdout(out.data(), out.size());
    return 1;
}

int putText(const char* text) {
    if (!currentSink) return 0;
    std::string line;
    const char* start = text;
    for (const char* end = std::strchr(start, '\n'); end; end = std::strchr(start, '\n')) {
        line.assign(start, end);
        if (!currentSink->putLine(line.c_str())) return 0;
        start = end + 1;
    }
    return currentSink->putLine(start);
}

namespace {

int vformatMessage(char (&buffer)[256], const char* format, va_list args) {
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

int vprintMessage(const char* format, va_list args) {
    char buffer[256];
    int length = vformatMessage(buffer, format, args);
    if (length < 1) return length;
    return putText(buffer);
}

int printMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vprintMessage(format, args);
    va_end(args);
    return result;
}

namespace {

void reportStart() {
    soundBell();
    putText("\n********************");
}

void reportEnd(ErrorCode code) { printMessage("Ошибка: %s"_866, errorText(code)); }

}  // namespace

void reportError(ErrorCode code, const char* text) {
    if (currentSink && currentSink->putReport(code, text)) return;
    reportStart();
    printMessage("%s", text);
    reportEnd(code);
}

void vreportError(ErrorCode code, const char* format, va_list args) {
    if (currentSink) {
        char subject[256];
        va_list copy;
        va_copy(copy, args);
        vformatMessage(subject, format, copy);
        va_end(copy);
        if (currentSink->putReport(code, subject)) return;
    }
    reportStart();
    vprintMessage(format, args);
    reportEnd(code);
}

void reportErrorFormat(ErrorCode code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vreportError(code, format, args);
    va_end(args);
}
