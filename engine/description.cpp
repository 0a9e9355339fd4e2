// The description reader: a keyword's text read from its source between its marked lines.
#include "engine/description.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/sourcebytes.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"

namespace {

// What nextDescriptionLine returns besides 0 (a line of the body).
constexpr int lineFound = 1;
constexpr int fileEnded = 2;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The file is in the state its source entry records, as find-first would report it.
bool sameState(const SourceEntry& record, const FileIdentity& file) {
    std::uint16_t time = 0, date = 0;
    dosPackTime(static_cast<std::time_t>(file.modified / 1000000000), time, date);
    return recordsState(record, time, date, static_cast<std::uint32_t>(file.size));
}

// endReported: outside raw mode the end of the file is the missing closing mark; while the
// declaration is still sought it is not, since there is no description yet.
int nextLine(const Specification& spec, MessageSink& reports, ErrorCode& status, bool raw, char* buffer,
             const char* keyword, DescriptionLines& lines, bool endReported) {
    const char off = spec.KeyWordOFF;
    for (;;) {
        buffer[0] = 0;
        lines.cut(0);
        if (lines.atEnd()) {
            if (!raw && endReported) {
                status = ErrNoExtensions;
                reportError(reports, ErrNoExtensions, "Отсутствует маркировка %c%s%c"_866, off, keyword, off);
            }
            return fileEnded;
        }
        lines.read(buffer);
        switch (classifyDescriptionLine(spec, raw, buffer, keyword)) {
        case DescriptionLine::body: return 0;
        case DescriptionLine::found:
            if (!raw) lines.cut(std::strlen(buffer));  // cut at its mark
            return lineFound;
        case DescriptionLine::dropped: break;
        }
    }
}

// A description from lines positioned at its link, for a reader with or without a library.
int readLines(const Specification& spec, DescriptionLines& lines, const char* sourceName, const KeywordEntry& entry,
              MessageSink& sink, MessageSink& reports, ErrorCode& status, bool raw) {
    auto fail = [&](ErrorCode code) {
        status = code;
        reportError(reports, code, "Загрузка %s из %s"_866, entry.text, shownName(reports, sourceName).c_str());
        return 0;
    };
    char buffer[descriptionLineMax + 1];
    // A UTF-8 line goes with its own bytes, for a sink that can write them.
    auto put = [&] {
        const std::string& own = lines.sourceForm();
        return own.empty() ? sink.putLine(buffer) : sink.putSourceLine(buffer, own.c_str());
    };
    // A link at or past the end of the file, or one followed by no declaration up to the end,
    // points at no declaration.
    if (nextLine(spec, reports, status, raw, buffer, entry.text, lines, false) != lineFound) return fail(ErrNotFound);
    int r;
    do {
        if (!put()) return fail(ErrNoMemory);
        r = nextLine(spec, reports, status, raw, buffer, entry.text, lines, true);
    } while (r == 0);
    if (!put()) return fail(ErrNoMemory);
    return status == ErrOk ? 1 : 0;
}

}  // namespace

void DescriptionLines::start(std::string_view text, bool utf8) {
    stream_ = nullptr;
    text_ = text;
    at_ = 0;
    endAtCtrlZ();
    utf8_ = utf8;
    line_.clear();
    source_.clear();
    next_ = 0;
    pieceLeft_ = false;
    pieceSource_.clear();
}

// The next whole line: up to its LF, a CR right before the LF left out, as the text file
// reads it piece by piece; a Ctrl-Z ends the line and the text.
void DescriptionLines::readLine() {
    if (stream_) {
        stream_->readWholeLine(line_, descriptionLineMax);
        return;
    }
    const std::size_t from = at_;
    const std::size_t lf = text_.find('\n', from);
    std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    if (const void* z = std::memchr(text_.data() + from, sourcetext::ctrlZ, end - from)) {
        end = static_cast<std::size_t>(static_cast<const char*>(z) - text_.data());
        text_ = text_.substr(0, end);
        at_ = end;
    } else {
        at_ = lf == std::string_view::npos ? text_.size() : lf + 1;
        if (lf != std::string_view::npos && end > from && text_[end - 1] == '\r') --end;
        endAtCtrlZ();
    }
    line_.assign(text_.data() + from, end - from);
}

void DescriptionLines::endAtCtrlZ() {
    if (at_ < text_.size() && text_[at_] == sourcetext::ctrlZ) text_ = text_.substr(0, at_);
}

void DescriptionLines::read(char* buffer) {
    if (next_ >= line_.size() && !pieceLeft_) {
        // A whole line first: its pieces are cut from its CP866 form.
        readLine();
        source_.clear();
        if (utf8_ && !cp866::isAscii(line_)) {
            source_.swap(line_);
            line_ = cp866::fromUtf8Text(source_);
        }
        next_ = 0;
        pieceLeft_ = line_.empty();
    }
    std::size_t size = std::min<std::size_t>(line_.size() - next_, descriptionLineMax);
    std::memcpy(buffer, line_.data() + next_, size);
    buffer[size] = 0;
    pieceSource_.clear();
    if (!source_.empty()) {
        std::size_t from = cp866::textLength(source_, next_);
        pieceSource_ = source_.substr(from, cp866::textLength(source_, next_ + size) - from);
    }
    next_ += size;
    pieceLeft_ = false;
}

void DescriptionLines::cut(std::size_t length) {
    pieceSource_.resize(cp866::textLength(pieceSource_, length));
}

DescriptionLine classifyDescriptionLine(const Specification& spec, bool raw, char* line, const char* keyword) {
    const std::string mark(spec.BeginMark, beginMarkLength(spec));
    const char on = spec.KeyWordON, off = spec.KeyWordOFF;
    const std::size_t k = std::strlen(keyword);
    // The mark's first character looked for with memchr: much faster than strstr on lines
    // that mostly hold no mark.
    char* markAt = const_cast<char*>(sourcetext::findMark(line, static_cast<std::int64_t>(std::strlen(line)), mark));
    if (!markAt) return DescriptionLine::body;
    const char* rest = markAt + mark.size();
    while (*rest) {
        while (isBlank(*rest)) ++rest;
        if (*rest != on && *rest != off) return DescriptionLine::body;
        const char* hit = k ? std::strstr(rest, keyword) : nullptr;
        if (!hit) return raw ? DescriptionLine::body : DescriptionLine::dropped;
        char c1 = hit > line ? hit[-1] : 0, c2 = hit[k];
        if ((c1 == on && c2 == on) || (c1 == off && c2 == off)) {
            if (!raw) *markAt = 0;
            return DescriptionLine::found;
        }
        rest = hit + k;
    }
    return DescriptionLine::body;
}

int nextDescriptionLine(Library& library, bool raw, char* buffer, const char* keyword,
                        DescriptionLines& lines) {
    return nextLine(library.header.spec, library.messages(), library.status, raw, buffer, keyword, lines, true);
}

int readDescription(Library& library, const char* sourceName, const KeywordEntry& entry,
                    MessageSink& sink, bool raw, const SourceEntry* checked) {
    auto fail = [&](ErrorCode code) {
        library.status = code;
        reportError(library.messages(), code, "Загрузка %s из %s"_866, entry.text, shownName(library.messages(), sourceName).c_str());
        return 0;
    };
    ManagedFile* file = openExisting(sourceName, OpenReadOnly | OpenText | OpenRegular, PermRead);
    if (!file) return fail(ErrNotFound);
    if (checked && !sameState(*checked, file->identity)) {
        clearfLink(file);
        return descriptionReplaced;
    }
    TextFile stream(file);
    return readDescriptionAt(library, stream, isUtf8Source(stream), sourceName, entry, sink, raw);
}

int readDescriptionAt(Library& library, TextFile& stream, bool utf8, const char* sourceName,
                      const KeywordEntry& entry, MessageSink& sink, bool raw) {
    if (stream.seek(entry.position, SeekStart) != entry.position) {
        library.status = ErrBadFormat;
        return 0;
    }
    DescriptionLines lines(stream, utf8);
    return readLines(library.header.spec, lines, sourceName, entry, sink, library.messages(), library.status, raw);
}

int readDescriptionIn(const Specification& spec, std::string_view source, bool utf8, const char* sourceName,
                      const KeywordEntry& entry, DescriptionLines& lines, MessageSink& sink, MessageSink& reports,
                      ErrorCode& status, bool raw) {
    // As the seek of an open file: no position before the start, any past the end.
    if (entry.position < 0) {
        status = ErrBadFormat;
        return 0;
    }
    lines.start(source.substr(std::min(source.size(), static_cast<std::size_t>(entry.position))), utf8);
    return readLines(spec, lines, sourceName, entry, sink, reports, status, raw);
}
