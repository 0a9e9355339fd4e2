// The builder's specification file: marking rules read into a Specification record.
#include "builder/specfile.h"

#include <cstring>

#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "platform/text/cp866.h"

namespace {

constexpr int specLineMax = 256;

// A key of the file and the field it sets: a text of at most maxLength characters, or a
// single character (maxLength 0).
struct SpecKey {
    const char* name;
    std::size_t maxLength;
    char* (*field)(Specification&);
};

const SpecKey specKeys[] = {
    {"BeginMark", 15, [](Specification& s) { return s.BeginMark; }},
    {"KeyWordON", 0, [](Specification& s) { return &s.KeyWordON; }},
    {"KeyWordOFF", 0, [](Specification& s) { return &s.KeyWordOFF; }},
    {"RefComment", 45, [](Specification& s) { return s.RefComment; }},
};

char foldLatin(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case of A-Z ignored, over the key's length only: "keywordonx" begins with KeyWordON.
bool beginsWithKey(const char* text, const char* key) {
    for (; *key; ++key, ++text)
        if (*text == '\0' || foldLatin(*text) != foldLatin(*key)) return false;
    return true;
}

void notice(MessageSink& messages, const SpecKey& key, Specification& record) {
    const char* field = key.field(record);
    if (key.maxLength == 0)
        printMessage(messages, "; %s используется по умолчанию\n%s=%c"_866, key.name, key.name, *field);
    else
        printMessage(messages, "; %s используется по умолчанию\n%s=%.*s"_866, key.name, key.name,
                     static_cast<int>(fieldLength(field, key.maxLength + 1)), field);
}

void readSetting(MessageSink& messages, char* line, Specification& record) {
    char* p = skipBlanks(line);
    if (*p == '\0' || *p == ';') return;
    const SpecKey* key = nullptr;
    for (const SpecKey& k : specKeys)
        if (beginsWithKey(p, k.name)) {
            key = &k;
            break;
        }
    if (!key) return;
    p = skipBlanks(p + std::strlen(key->name));
    if (*p != '=') {
        notice(messages, *key, record);
        return;
    }
    const char* value = skipBlanks(p + 1);
    char* field = key->field(record);
    if (key->maxLength == 0) {
        if (*value == '\0') notice(messages, *key, record);
        else *field = *value;
        return;
    }
    std::size_t length = std::strlen(value);
    if (length > key->maxLength) {
        reportError(messages, ErrOutOfRange, value);
        notice(messages, *key, record);
        return;
    }
    // The whole field is written: the bytes after the NUL of BeginMark take part when two
    // markings are compared.
    std::memset(field, 0, key->maxLength + 1);
    std::memcpy(field, value, length);
}

}  // namespace

Specification* readSpecification(MessageSink& messages, const char* fileName, Specification& record) {
    ManagedFile* file = openExisting(fileName, OpenReadOnly | OpenText, PermRead);
    printWhole(messages, "Чтение спецификации из: %s\n"_866, fileName);
    if (!file) {
        reportError(messages, ErrNotFound, fileName);
        return nullptr;
    }
    TextFile text(file);
    char line[specLineMax + 1];
    while (!text.atEnd()) {
        text.readLine(line, specLineMax);
        readSetting(messages, line, record);
    }
    return &record;
}
