// The description reader: a keyword's text read from its source between its marked lines.
#include "engine/description.h"

#include <cstring>
#include <string>

#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "platform/cp866.h"

namespace {

// What nextDescriptionLine returns besides 0 (a line of the body).
constexpr int lineFound = 1;
constexpr int fileEnded = 2;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// endReported: outside raw mode the end of the file is the missing closing mark; while the
// declaration is still sought it is not, since there is no description yet.
int nextLine(Library& library, bool raw, char* buffer, const char* keyword, TextFile& stream,
             bool endReported) {
    const Specification& spec = library.header.spec;
    const char off = spec.KeyWordOFF;
    for (;;) {
        buffer[0] = 0;
        if (stream.atEnd()) {
            if (!raw && endReported) {
                library.status = ErrNoExtensions;
                reportError(ErrNoExtensions, "Отсутствует маркировка %c%s%c"_866, off, keyword, off);
            }
            return fileEnded;
        }
        int n = stream.readLine(buffer, descriptionLineMax);
        buffer[n < 0 ? 0 : n] = 0;
        switch (classifyDescriptionLine(spec, raw, buffer, keyword)) {
        case DescriptionLine::body: return 0;
        case DescriptionLine::found: return lineFound;
        case DescriptionLine::dropped: break;
        }
    }
}

}  // namespace

DescriptionLine classifyDescriptionLine(const Specification& spec, bool raw, char* line, const char* keyword) {
    const std::string mark(spec.BeginMark, beginMarkLength(spec));
    const char on = spec.KeyWordON, off = spec.KeyWordOFF;
    const std::size_t k = std::strlen(keyword);
    char* markAt = std::strstr(line, mark.c_str());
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

int nextDescriptionLine(Library& library, bool raw, char* buffer, const char* keyword, TextFile& stream) {
    return nextLine(library, raw, buffer, keyword, stream, true);
}

int readDescription(Library& library, const char* sourceName, const KeywordEntry& entry,
                    MessageSink& sink, bool raw) {
    auto fail = [&](ErrorCode code) {
        library.status = code;
        reportError(code, "Загрузка %s из %s"_866, entry.text, sourceName);
        return 0;
    };
    ManagedFile* file = openExisting(sourceName, OpenReadOnly | OpenText, PermRead);
    if (!file) return fail(ErrNotFound);
    TextFile stream(file);
    if (stream.seek(entry.position, SeekStart) != entry.position) {
        library.status = ErrBadFormat;
        return 0;
    }
    char buffer[descriptionLineMax + 1];
    // A link at or past the end of the file, or one followed by no declaration up to the end,
    // points at no declaration.
    if (nextLine(library, raw, buffer, entry.text, stream, false) != lineFound) return fail(ErrNotFound);
    int r;
    do {
        if (!sink.putLine(buffer)) return fail(ErrNoMemory);
        r = nextDescriptionLine(library, raw, buffer, entry.text, stream);
    } while (r == 0);
    if (!sink.putLine(buffer)) return fail(ErrNoMemory);
    return library.status == ErrOk ? 1 : 0;
}
