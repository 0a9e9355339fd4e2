// The setup file: INI text read into sections and keys, written back, and the section loaders.
#include "viewer/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/charset.h"
#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/text/cp866.h"
#include "platform/files/doshandle.h"
#include "tui/window.h"
#include "viewer/app.h"
#include "viewer/settings.h"

namespace {

// Names of sections and keys compare ignoring the case of A-Z only.
bool sameName(const char* a, const char* b) {
    // The bytes are compared before the test for the end, so "Key" against "KeyHead" fails at NUL
    // against 'H'. Letters beyond a-z, Cyrillic among them, must match exactly.
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Takes one line (CRs already dropped by text mode) apart as the setup syntax says.
// Returns false when a key could not be stored, which ends the reading.
bool parseLine(MessageSink& messages, std::string& line, SetupSection*& head, SetupSection*& current) {
    // The line is cut up in place by writing NULs into it, and the pointers below lead into its
    // buffer. They hold until readSetup clears the line.
    char* text = skipBlanks(line.data());
    if (*text == 0 || *text == ';') return true;
    if (*text == '[') {
        char* name = skipBlanks(text + 1);
        // The search starts after the name's first character, and the test of *name keeps it from
        // starting beyond the terminating NUL. A name that is missing altogether has no closing
        // bracket to find.
        char* close = *name ? std::strchr(name + 1, ']') : nullptr;
        char* end = close ? close : name + std::strlen(name);
        // "[ Area setting ] x" gives "Area setting". Without a closing bracket the rest of the
        // line is the name, trailing blanks included.
        if (close)
            while (end > name && isBlank(end[-1])) --end;
        *end = 0;
        // A header met twice makes a second section of the same name. findSection then returns the
        // first, and the keys of the second stay out of its reach.
        SetupSection* section = addSection(name, head);
        if (section && !head) head = section;
        current = section;  // a section without memory leaves its keys out
        return true;
    }
    // Keys before the first header are passed over, and reading goes on.
    if (!current) return true;
    char* equal = std::strchr(text, '=');
    if (!equal) return true;
    char* nameEnd = equal;
    while (nameEnd > text && isBlank(nameEnd[-1])) --nameEnd;
    *nameEnd = 0;
    char* value = skipBlanks(equal + 1);
    // One more equal sign is skipped, so "a == b" stores "b". Blanks at the end of a value are
    // kept.
    if (*value == '=') value = skipBlanks(value + 1);
    return addKey(messages, text, value, current);
}

// Low 16 bits of a number in the given base, the way the setup values are read.
long readNumber(const char* value, int base) {
    // A missing value counts as 0, so callers that test for a nonzero number treat an absent key
    // and a zero alike. Reading stops at the first character that is no digit of the base: "12x"
    // in base 10 is 12.
    if (!value) return 0;
    return std::strtol(value, nullptr, base);
}

// Hexadecimal of an attribute byte: lower-case, no prefix; 0x80 and above as the four
// digits of its sign-extended 16-bit value ("ff9e"), which reads back to the same byte.
std::string hexByte(std::uint8_t b) {
    char text[8];
    // For 0x9e the signed byte is -98 and its 16-bit form 0xff9e. Without the 16-bit step it would
    // widen to ffffff9e, whose eight digits and NUL do not fit in text.
    std::snprintf(text, sizeof text, "%x",
                  static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int8_t>(b))));
    return text;
}

std::string decimal(unsigned v) { return std::to_string(v); }

const char* valueOf(SetupSection* section, const char* name) {
    // findKey accepts a null section, so the result of findSection can be passed in untested; a
    // missing section and a missing key both give null.
    SetupKey* key = findKey(name, section);
    return key ? key->value : nullptr;
}

// Opens one library named by the setup file and takes its status as a list file does.
void openSetupLibrary(LibrarySet& set, const char* name) {
    // The count before the call shows afterwards whether this call added a library to the set.
    std::uint16_t before = set.libraries.count();
    Library* library = set.openLibrary(name, nullptr);
    if (!library) {
        printWhole(set.messages(), "Ошибка инициализации %s"_866, shownName(set.messages(), name).c_str());
        return;
    }
    ErrorCode status = library->takeStatus();
    if (status != 0) reportError(set.messages(), status, "При инициализации %s"_866, shownName(set.messages(), name).c_str());
    // A file that is not a library leaves the set again, so it never enters the project.
    if (status == ErrBadParameter && set.libraries.count() > before &&
        set.libraries.itemAt(static_cast<std::uint16_t>(set.libraries.count() - 1)) == library) {
        // The cast is needed for Library's destructor to run, as the collection's items are
        // untyped. The conditions above make sure that the last item is the library just opened,
        // not one that was there before.
        delete static_cast<Library*>(set.libraries.removeLast());
        // The set's own count has to follow the removal from the collection.
        --set.count;
    }
}

}  // namespace

SetupSection* findSection(const char* name, SetupSection* chain) {
    for (SetupSection* s = chain; s; s = s->next)
        if (sameName(s->name, name)) return s;
    return nullptr;
}

SetupKey* findKey(const char* name, SetupSection* section) {
    if (!section) return nullptr;
    // The first key of the name wins. For a name that repeats, such as RefBook, the caller goes on
    // from there along next.
    for (SetupKey* k = section->keys; k; k = k->next)
        if (sameName(k->name, name)) return k;
    return nullptr;
}

SetupSection* addSection(const char* name, SetupSection* chain) {
    auto* section = new (std::nothrow) SetupSection;
    if (!section) return nullptr;
    section->name = copyText(name);
    if (!section->name) {
        delete section;
        return nullptr;
    }
    // The new section goes to the end of the chain. With a null chain it stands alone, and the
    // caller must keep the pointer as the head, as parseLine does.
    if (chain) {
        while (chain->next) chain = chain->next;
        chain->next = section;
    }
    return section;
}

bool addKey(MessageSink& messages, const char* name, const char* value, SetupSection* section) {
    // A null section fails without a message, unlike a lack of memory, which is reported below
    // under the key's name.
    if (!section) return false;
    auto* key = new (std::nothrow) SetupKey;
    if (key) key->name = copyText(name);
    // A null value and an empty one are stored alike, as a key without a value, which writeSetup
    // writes as "name=".
    bool hasValue = value && *value;
    if (key && key->name && hasValue) key->value = copyText(value);
    // The key is linked in only after all its parts exist, so a failure here leaves the section as
    // it was.
    if (!key || !key->name || (hasValue && !key->value)) {
        if (key) {
            freeItem(key->name);
            delete key;
        }
        reportError(messages, ErrNoMemory, name);
        return false;
    }
    // Walking the address of each link makes an empty list no special case. Keys keep the order in
    // which they were added, which loadFromSetup relies on for RefBook.
    SetupKey** slot = &section->keys;
    while (*slot) slot = &(*slot)->next;
    *slot = key;
    return true;
}

void freeSetup(SetupSection* chain) {
    while (chain) {
        // The link is read before its owner is deleted; the keys below are handled the same way.
        SetupSection* next = chain->next;
        for (SetupKey* k = chain->keys; k;) {
            SetupKey* nk = k->next;
            freeItem(k->name);
            freeItem(k->value);
            delete k;
            k = nk;
        }
        freeItem(chain->name);
        delete chain;
        chain = next;
    }
}

const char* setupValue(SetupSection* chain, const char* section, const char* key) {
    return valueOf(findSection(section, chain), key);
}

// Lines of any length are taken whole: the text is read in blocks and cut at each LF, so
// no line is split however long it is.
SetupSection* readSetup(MessageSink& messages, const char* name) {
    ManagedFile* file = fileExists(name) ? openExisting(name, OpenReadOnly | OpenText, PermRead)
                                         : nullptr;
    if (!file) {
        // Whether the file is absent or cannot be opened, the message is the same.
        reportError(messages, ErrNotFound, shownName(messages, name).c_str());
        return nullptr;
    }
    RecordFile stream(file, 1, 0);
    SetupSection* head = nullptr;
    SetupSection* current = nullptr;
    bool going = true;
    std::string line;
    char block[4096];
    std::int32_t got;
    // A result of zero or less ends the reading, and the sections gathered up to then are still
    // returned.
    while (going && (got = stream.readRecords(block, sizeof block)) > 0) {
        for (std::int32_t i = 0; i < got && going; ++i) {
            if (block[i] != '\n') {
                line.push_back(block[i]);
                continue;
            }
            // False means that a key could not be stored. Both loops then stop, and the last line
            // is not parsed either.
            going = parseLine(messages, line, head, current);
            line.clear();
        }
    }
    // A last line without an LF is still waiting here.
    if (going && !line.empty()) parseLine(messages, line, head, current);
    // The caller owns the chain and releases it with freeSetup. A file without any section header
    // also gives null, with no message, so null alone does not tell that opening failed.
    return head;
}

bool writeSetup(MessageSink& messages, SetupSection* chain, const char* name, ErrorCode* failure) {
    ManagedFile* file = openCreate(name, OpenWriteOnly | OpenText, PermWrite);
    if (!file) {
        reportError(messages, ErrBadParameter, shownName(messages, name).c_str());
        if (failure) *failure = ErrBadParameter;
        return false;
    }
    RecordFile stream(file, 1, 0);
    std::string text;
    for (SetupSection* s = chain; s; s = s->next) {
        text += '[';
        text += s->name;
        text += "]\n";
        for (SetupKey* k = s->keys; k; k = k->next) {
            text += k->name;
            text += '=';
            if (k->value) text += k->value;
            text += '\n';
        }
        text += '\n';
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        // At most 16384 bytes go at a time, so that a piece fits the 16-bit count: 40000 bytes are
        // written as 16384, 16384 and 7232.
        std::uint16_t piece = static_cast<std::uint16_t>(std::min<std::size_t>(text.size() - done, 0x4000));
        ok = stream.writeRecords(text.data() + done, piece) == piece;
        done += piece;
    }
    // The file is ended at the position reached, so that no longer earlier content stays behind
    // the new text. The position is asked for because text mode may write more bytes than text
    // holds.
    std::int32_t end = stream.tell();
    if (ok && (end < 0 || dosChangeSize(file->handle, end) != 0)) ok = false;
    if (!ok) {
        // failure is optional and is set only when writing fails, so a caller that reads it gives
        // it a starting value.
        reportError(messages, ErrIo, shownName(messages, name).c_str());
        if (failure) *failure = ErrIo;
    }
    return ok;
}

bool loadFromSetup(LibrarySet& set, SetupSection* chain) {
    SetupSection* section = findSection("RefLibrary", chain);
    // Without the section the set stays as it is, its flags included.
    if (!section) return true;
    SetupKey* key = findKey("RefBook", section);
    // Only an unbroken run of RefBook keys is read: after RefBook, RefBook, History, a further
    // RefBook is not opened. A library that fails to open does not stop the run.
    for (; key && sameName(key->name, "RefBook"); key = key->next)
        if (key->value) openSetupLibrary(set, key->value);
    // The flags are built anew, so a key that is absent turns its option off.
    set.flags = 0;
    if (readNumber(valueOf(section, "History"), 10) != 0) set.flags |= LibrarySet::keepHistory;
    if (readNumber(valueOf(section, "KeyHead"), 10) != 0) set.flags |= LibrarySet::banner;
    if (readNumber(valueOf(section, "IndexHead"), 10) != 0) set.flags |= LibrarySet::listLibraries;
    if (const char* last = valueOf(section, "LastKey")) set.setHomeWord(last);
    return true;
}

bool saveToSetup(LibrarySet& set, SetupSection* chain) {
    SetupSection* section = addSection("RefLibrary", chain);
    if (!section) return true;
    MessageSink& messages = set.messages();
    if (set.libraries.count() == 0) {
        // An empty RefBook stands for a set without libraries; loadFromSetup passes over a key
        // without a value.
        addKey(messages, "RefBook", nullptr, section);
    } else {
        // The libraries are added one after another with no other key between them, as
        // loadFromSetup needs.
        for (std::uint16_t i = 0; i < set.libraries.count(); ++i) {
            auto* library = static_cast<Library*>(set.libraries.itemAt(i));
            if (!addKey(messages, "RefBook", library->fileName.c_str(), section)) break;
        }
    }
    addKey(messages, "History", (set.flags & LibrarySet::keepHistory) ? "1" : "0", section);
    addKey(messages, "KeyHead", (set.flags & LibrarySet::banner) ? "1" : "0", section);
    addKey(messages, "IndexHead", (set.flags & LibrarySet::listLibraries) ? "1" : "0", section);
    addKey(messages, "LastKey", set.homeWord, section);
    return true;
}

bool loadViewFromSetup(ViewerApp& app, SetupSection* chain) {
    ViewerSettings& s = app.settings;
    if (SetupSection* area = findSection("Area setting", chain)) {
        AreaColors& colors = app.colors();
        // Any nonzero number is cut to its low byte, so "ff9e" from hexByte becomes 0x9e again.
        // One key sets entries 2 and 4, and saveViewToSetup writes it from entry 2.
        if (long v = readNumber(valueOf(area, "NormalColor"), 16))
            colors[2] = colors[4] = static_cast<std::uint8_t>(v);
        if (long v = readNumber(valueOf(area, "HiliteColor"), 16))
            colors[3] = static_cast<std::uint8_t>(v);
        // The frame table has types 0 to 3; anything above takes the last.
        if (long v = readNumber(valueOf(area, "FrameType"), 16)) {
            // "2" gives 2, while "5" and a negative number give 3.
            colors[1] = v < 0 || v > 3 ? 3 : static_cast<std::uint8_t>(v);
        }
        // The entries were changed in place, so the window is told once all three keys have been
        // taken.
        app.window()->applyColors();
        const char* title = valueOf(area, "Title");
        if (title && *title) app.setTitle(title);
        // Here the key's presence decides, not a nonzero number, so TabSize=0 is taken. The number
        // is the mask itself, not a width.
        if (const char* tab = valueOf(area, "TabSize"))
            s.text.tabMask = static_cast<std::uint8_t>(readNumber(tab, 10));
        // Mouse=0 keeps the terminal's mouse to itself; any other number gives it to the window.
        if (const char* mouse = valueOf(area, "Mouse")) app.mouse = readNumber(mouse, 10) != 0;
    }
    if (SetupSection* marks = findSection("MarkKeyWord", chain)) {
        // The first byte of the value is the mark. Going through signed char gives the same sign
        // extension whether plain char is signed or not: 0xF0 becomes -16.
        if (const char* c = valueOf(marks, "Char")) s.Char = static_cast<std::int16_t>(static_cast<signed char>(*c));
        // Set even when the key is absent, so that the first delimiter agrees with Char; the
        // second follows RefChar in the same way.
        s.wordDelimiters[0] = static_cast<char>(s.Char);
        if (const char* c = valueOf(marks, "RefChar"))
            s.RefChar = static_cast<std::int16_t>(static_cast<signed char>(*c));
        s.wordDelimiters[1] = static_cast<char>(s.RefChar);
        if (long v = readNumber(valueOf(marks, "Color"), 16)) s.Color = static_cast<std::uint8_t>(v);
        if (long v = readNumber(valueOf(marks, "HiColor"), 16)) s.HiColor = static_cast<std::uint8_t>(v);
    }
    if (SetupSection* hot = findSection("Hotkey", chain))
        if (const char* word = valueOf(hot, "Key_F1")) app.setF1Word(word);
    return true;
}

bool saveViewToSetup(ViewerApp& app, SetupSection* chain) {
    const ViewerSettings& s = app.settings;
    if (SetupSection* area = addSection("Area setting", chain)) {
        const AreaColors& colors = app.colors();
        addKey(app, "NormalColor", hexByte(colors[2]).c_str(), area);
        addKey(app, "HiliteColor", hexByte(colors[3]).c_str(), area);
        // Written in decimal though read as hexadecimal, which makes no difference for the types 0
        // to 3.
        addKey(app, "FrameType", decimal(colors[1]).c_str(), area);
        addKey(app, "Title", app.titleText, area);
        addKey(app, "TabSize", decimal(s.text.tabMask).c_str(), area);
        // Written only when off, so that a setup file of the default reads as it always has.
        if (!app.mouse) addKey(app, "Mouse", "0", area);
    }
    if (SetupSection* marks = addSection("MarkKeyWord", chain)) {
        // The mark becomes a string of one byte, the form from which loadViewFromSetup takes its
        // first character.
        char c[2] = {static_cast<char>(s.Char), 0};
        char r[2] = {static_cast<char>(s.RefChar), 0};
        addKey(app, "Char", c, marks);
        addKey(app, "RefChar", r, marks);
        addKey(app, "Color", hexByte(static_cast<std::uint8_t>(s.Color)).c_str(), marks);
        addKey(app, "HiColor", hexByte(static_cast<std::uint8_t>(s.HiColor)).c_str(), marks);
    }
    // Without an F1 word the key is written empty, and loading it then leaves the word alone.
    if (SetupSection* hot = addSection("Hotkey", chain)) addKey(app, "Key_F1", app.f1Word, hot);
    return true;
}
