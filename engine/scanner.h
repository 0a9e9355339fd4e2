// Scanning sources for declaration lines, and the index behind the duplicate-link test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "engine/library.h"

// Keywords of one library present in the shared collection, keyed by text, nameHash and
// sourceIndex, so addLink's duplicate test takes constant time. It counts, since a loaded
// file may hold a record twice. Entries of a library leave the shared collection only
// through that library's operations, which keep the index in step.
class LinkIndex {
public:
    // An entry with the text, nameHash and sourceIndex of probe is present.
    bool contains(const KeywordEntry& probe) const;
    void add(const KeywordEntry* entry);
    void remove(const KeywordEntry* entry);  // that very entry, if present
    void clear();
    std::size_t size() const { return entries_.size(); }

private:
    struct Hash {
        std::size_t operator()(const KeywordEntry* entry) const;
    };
    struct Same {
        bool operator()(const KeywordEntry* a, const KeywordEntry* b) const;
    };
    std::unordered_multiset<const KeywordEntry*, Hash, Same> entries_;
};

// What find-first looks for when it takes a source's time, date and size: files of any
// attribute, no directories.
inline constexpr std::uint8_t sourceAttributes = 0x27;

// One keyword found on a declaration line: its first character and its length (which
// may be 0 or above 64; the caller rejects those).
struct DeclaredKeyword {
    const char* text;
    std::size_t length;
};

// The next keyword of a declaration line under spec. Start with at = nullptr; each call
// moves at past the keyword it returns. False when the line declares nothing more.
bool nextDeclaredKeyword(const Specification& spec, const char* line, const char*& at,
                         DeclaredKeyword& found);
