// Listing lines on demand: headings and entries by line number, the typed search by the order.
#include "viewer/listinglines.h"

#include <algorithm>
#include <cstring>

#include "common/charset.h"
#include "common/texts.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/markup.h"

namespace {

constexpr const char* entryFormat = " %c%s%c";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text as the pane stores a line: up to its NUL, without trailing blanks.
void storedForm(const char* text, std::string& out) {
    std::size_t n = std::strlen(text);
    while (n > 0 && isBlank(text[n - 1])) --n;
    out.assign(text, n);
}

// The first n characters of text against query (both taken in upper case, query already
// so): below 0 when text sorts before, 0 when text begins with them, above 0 after.
int comparePrefix(const char* text, const unsigned char* query, std::uint32_t n) {
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    for (std::uint32_t i = 0; i < n; ++i) {
        const int c = upperCase866[t[i]];
        if (c != query[i]) return c - query[i];
    }
    return 0;
}

}  // namespace

int formatEntryLine(char (&buffer)[256], char mark, const KeywordEntry& entry) {
    return formatMessage(buffer, entryFormat, mark, keywordText(entry), mark);
}

ListingLines::ListingLines(KeywordListing&& listing, char mark) : listing_(std::move(listing)), mark_(mark) {
    headingLines_.reserve(listing_.headings.size());
    for (std::size_t h = 0; h < listing_.headings.size(); ++h)
        headingLines_.push_back(static_cast<std::uint32_t>(listing_.headings[h].before + h));
}

bool ListingLines::fits(const KeywordListing& listing, char mark) {
    if (mark == '\n' || std::strchr(localText(entryFormat), '\n')) return false;
    return !listing.lineFeeds || std::none_of(listing.entries.begin(), listing.entries.end(),
                        [](const KeywordEntry* e) { return std::strchr(e->text, '\n') != nullptr; });
}

std::uint32_t ListingLines::count() const {
    return static_cast<std::uint32_t>(listing_.entries.size() + listing_.headings.size());
}

std::size_t ListingLines::entryFrom(std::uint32_t i) const {
    // Headings at lines before i come before the entry of line i.
    const auto before = static_cast<std::size_t>(std::lower_bound(headingLines_.begin(), headingLines_.end(), i) -
                                                 headingLines_.begin());
    return std::min<std::size_t>(i - before, listing_.entries.size());
}

std::uint32_t ListingLines::lineOfEntry(std::size_t e) const {
    const auto headed = std::upper_bound(listing_.headings.begin(), listing_.headings.end(), e,
                                         [](std::size_t x, const ListingHeading& h) { return x < h.before; }) -
                        listing_.headings.begin();
    return static_cast<std::uint32_t>(e + static_cast<std::size_t>(headed));
}

void ListingLines::line(std::uint32_t i, std::string& out) const {
    char buffer[256] = "";
    const auto h = std::lower_bound(headingLines_.begin(), headingLines_.end(), i);
    if (h != headingLines_.end() && *h == i) {
        formatMessage(buffer, "%c", listing_.headings[static_cast<std::size_t>(h - headingLines_.begin())].letter);
    } else {
        const std::size_t e = i - static_cast<std::size_t>(h - headingLines_.begin());
        formatEntryLine(buffer, mark_, *listing_.entries[e]);
    }
    storedForm(buffer, out);
}

bool ListingLines::searchable(unsigned char mark) const {
    if (searchable_ < 0) {
        // Each entry's line is then a blank, the mark, the keyword and the mark: one mark,
        // its keyword the whole text, with no blank to skip before it.
        const char m = mark_;
        searchable_ = listing_.sorted && m != 0 && !isBlank(m) && std::strcmp(localText(entryFormat), entryFormat) == 0 &&
                      std::none_of(listing_.headings.begin(), listing_.headings.end(),
                                   [m](const ListingHeading& h) { return h.letter == m; }) &&
                      std::none_of(listing_.entries.begin(), listing_.entries.end(), [m](const KeywordEntry* e) {
                          return isBlank(e->text[0]) || std::strchr(e->text, m) != nullptr;
                      });
    }
    return searchable_ == 1 && mark == static_cast<unsigned char>(mark_);
}

bool ListingLines::searchMarks(const MarkQuery& query, std::uint32_t from, std::uint32_t to,
                               std::uint32_t longerThan, std::optional<MarkHit>& hit) const {
    if (!searchable(query.mark)) return false;
    hit.reset();
    const std::size_t first = entryFrom(from), end = entryFrom(to);
    if (first >= end) return true;
    const auto& entries = listing_.entries;
    std::basic_string<unsigned char> folded(query.length, 0);
    for (std::uint32_t i = 0; i < query.length; ++i)
        folded[i] = upperCase866[static_cast<unsigned char>(query.text[i])];
    const unsigned char* q = folded.data();
    // The first entry in [first, end) whose first n characters are at or after the query's.
    auto lowerBound = [&](std::uint32_t n) {
        return static_cast<std::size_t>(
            std::partition_point(entries.begin() + static_cast<long>(first), entries.begin() + static_cast<long>(end),
                                 [&](const KeywordEntry* e) { return comparePrefix(e->text, q, n) < 0; }) -
            entries.begin());
    };
    // The cursor goes where the pane puts it for the match: the keyword starts at index 2
    // of its line.
    auto hitAt = [&](std::size_t e, std::uint32_t matched) {
        const std::size_t index = matchCursor(2, 2 + std::strlen(entries[e]->text), matched);
        hit = MarkHit{lineOfEntry(e), static_cast<std::uint32_t>(index), matched};
    };
    const std::string_view typed(query.text, query.length);
    auto commonLength = [&](const KeywordEntry* e) {
        return static_cast<std::uint32_t>(typedMatch(e->text, typed));
    };
    const std::size_t at = lowerBound(query.length);
    if (at < end && comparePrefix(entries[at]->text, q, query.length) == 0) {
        hitAt(at, query.length);
        return true;
    }
    // In sorted order the common beginning with the query only shrinks away from where the
    // query would stand, so the longest is next to that place; the earliest entry sharing it
    // is the first that begins with as much of the query.
    std::uint32_t longest = 0;
    if (at > first) longest = commonLength(entries[at - 1]);
    if (at < end) longest = std::max(longest, commonLength(entries[at]));
    if (longest <= longerThan) return true;
    hitAt(lowerBound(longest), longest);
    return true;
}
