// The keyword index and the history list as pane lines made when they are drawn or searched.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "viewer/linestore.h"

// The line a listing shows for an entry: a blank, the mark, the keyword and the mark, as
// printMessage formats it; its length.
int formatEntryLine(char (&buffer)[256], char mark, const KeywordEntry& entry);

// A listing's lines exactly as the pane would hold them after each heading had been printed
// and each entry put one by one with the mark character given.
class ListingLines : public LineSource {
public:
    // The longest line one can have: a keyword of 64 characters between its marks, a blank
    // before.
    static constexpr std::uint32_t longestLine = 67;

    // Pre: fits(listing, mark).
    ListingLines(KeywordListing&& listing, char mark);
    // Whether every entry gives exactly one line (nothing in it ends a line).
    static bool fits(const KeywordListing& listing, char mark);

    std::uint32_t count() const override;
    void line(std::uint32_t i, std::string& out) const override;
    bool searchMarks(const MarkQuery& query, std::uint32_t from, std::uint32_t to, std::uint32_t longerThan,
                     std::optional<MarkHit>& hit) const override;

private:
    // The first entry whose line is at or after source line i.
    std::size_t entryFrom(std::uint32_t i) const;
    std::uint32_t lineOfEntry(std::size_t e) const;
    // Whether the search may go by the order of the entries: sorted, each line holding one
    // mark around the whole keyword, no heading taken for a mark.
    bool searchable(unsigned char mark) const;

    KeywordListing listing_;
    std::vector<std::uint32_t> headingLines_;  // the line of each heading
    char mark_;
    mutable int searchable_ = -1;  // unknown until the first search
};
