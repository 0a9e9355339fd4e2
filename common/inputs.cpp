// Inputs of a lookup: the word rule, the word at a line and column, the clipboard word, list files.
#include "common/inputs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/charset.h"
#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "platform/terminal/clipboard.h"
#include "platform/text/cp866.h"
#include "platform/files/doshandle.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Pieces of at most this many characters come from the line reader.
constexpr int linePieceMax = 255;
constexpr int listLineMax = 80;

// Copies at most limit - 1 characters of text and a NUL.
void putBounded(char* out, int limit, const char* text) {
    if (limit >= 1) copyBounded(out, text, static_cast<std::size_t>(limit - 1));
}

}  // namespace

bool isWordDelimiter(char c, const char* delimiters) {
    return c == 0 || std::strchr(delimiters, c) != nullptr;
}

int extractWord(const char* text, int position, char* out, int outSize, const char* delimiters) {
    if (outSize < 1) return 0;
    int length = static_cast<int>(std::strlen(text));
    if (position > length) position = length;
    if (position < 0) position = 0;
    int p = position;
    while (isBlank(text[p]) && p != 0) --p;
    if (p == 0) {
        if (isBlank(text[0])) {
            p = position;
            while (isBlank(text[p])) ++p;
        }
        if (text[p] == 0) {
            out[0] = 0;
            return 0;
        }
    } else {
        while (!isWordDelimiter(text[p], delimiters) && p != 0 &&
               !isWordDelimiter(text[p - 1], delimiters))
            --p;
    }
    if (isWordDelimiter(text[p], delimiters)) {
        // The delimiter alone (at the end of a text that is the NUL, so out is empty).
        char c = text[p];
        if (outSize < 2) {
            out[0] = 0;
            return 1;
        }
        out[0] = c;
        out[1] = 0;
        return 1;
    }
    int count = 0, o = 0;
    for (;;) {
        if (isWordDelimiter(text[p], delimiters)) break;
        ++count;
        if (count == outSize) break;
        out[o++] = text[p++];
    }
    out[o] = 0;
    return count;
}

int wordAtPosition(MessageSink& messages, const char* sourceName, std::int32_t line, std::int32_t column, char* word,
                   int limit, const char* delimiters) {
    // Before line 1 or column 1 there is nothing to take.
    if (line < 1 || column < 1 || limit < 1) return 0;
    ManagedFile* file = openExisting(sourceName, OpenReadOnly | OpenText, PermRead);
    if (!file) return 0;
    TextFile stream(file);
    const bool utf8 = isUtf8Source(stream);
    std::string text;
    for (std::int32_t lineNo = 0; lineNo < line; ++lineNo) {
        if (!stream.readWholeLine(text, linePieceMax)) {
            reportError(messages, ErrOutOfRange, "Строка %d\n"_866, static_cast<int>(line));
            return 0;
        }
    }
    // The column counts bytes of the line as the editor holds it; a line of a UTF-8 source is
    // taken in its CP866 form, at the character that holds that byte.
    std::size_t at = static_cast<std::size_t>(column - 1);
    if (utf8) {
        at = cp866::formOffset(text, at);
        text = cp866::fromUtf8Text(text);
    }
    // The word is sought in the piece of 255 characters that holds the column, as the line
    // reader hands them out; a column past the end stands at the end of the last piece.
    std::size_t last = text.empty() ? 0 : (text.size() - 1) / linePieceMax * linePieceMax;
    std::size_t start = at < text.size() ? at / linePieceMax * linePieceMax : last;
    char kept[linePieceMax + 1];
    std::size_t size = std::min<std::size_t>(text.size() - start, linePieceMax);
    std::memcpy(kept, text.data() + start, size);
    kept[size] = 0;
    int keptIndex = static_cast<int>(std::min(at - start, size));
    int count = extractWord(kept, keptIndex, kept, sizeof kept, delimiters);
    if (count == 0 || count >= limit) return 0;
    std::memcpy(word, kept, std::strlen(kept) + 1);
    return 1;
}

int clipboardWord(char* word, int limit) {
    if (!clipboardPresent()) {
        putBounded(word, limit, errorText(ErrBadMode));
        return 0;
    }
    clipboardOpen();
    std::uint32_t size = clipboardSize(clipboardOemText);
    if (size == 0) {
        putBounded(word, limit, errorText(ErrBadParameter));
    } else if (limit < 1 || size >= static_cast<std::uint32_t>(limit)) {
        // The text carries no NUL of its own, so it must leave room for one.
        putBounded(word, limit, errorText(ErrOutOfRange));
    } else {
        std::size_t n = clipboardCopy(clipboardOemText, word, static_cast<std::size_t>(limit - 1));
        word[n] = 0;
        word[std::strcspn(word, "\r\n")] = 0;
    }
    clipboardClose();
    return 1;
}

void readListFile(MessageSink& messages, const char* name, PtrList& list) {
    if (!fileExists(name)) {
        reportError(messages, ErrNotFound, "%s", shownName(messages, name).c_str());
        return;
    }
    ManagedFile* file = openExisting(name, OpenReadOnly | OpenText, PermRead);
    if (!file) {
        reportError(messages, ErrIo, "%s", shownName(messages, name).c_str());
        return;
    }
    TextFile stream(file);
    std::string line, full;
    LocatedDirectory last;
    while (stream.readWholeLine(line, listLineMax)) {
        if (line.empty() || line[0] == ';') continue;
        std::string upper = line;
        strUpper866(upper.data());
        if (!locateListed(line.c_str(), full, last)) {
            reportError(messages, ErrNotFound, "%s", upper.c_str());
            continue;
        }
        stripTrailingDot(full.data());
        full.resize(std::strlen(full.c_str()));
        // A failed append leaves its code in the list's status for the owner.
        char* copy = copyText(full.c_str());
        if (!copy || !list.append(copy)) {
            ErrorCode code = copy && list.status ? list.status : ErrorCode{ErrNoMemory};
            freeItem(copy);
            reportError(messages, code, "%s", shownName(messages, full).c_str());
            return;
        }
    }
}
