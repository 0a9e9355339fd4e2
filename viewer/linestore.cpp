// The pane's lines over pieces: own records and runs of a source's lines.
#include "viewer/linestore.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/text/cp866.h"
#include "platform/text/width.h"

// Keeps a text as a list of pieces, each holding either line records of its own or a run of lines
// in a shared source, so a large source can be shown without copying its lines. Reads find the
// piece by its start line; a source's line is copied into a small ring of recent records. Changes
// split pieces at line boundaries, put in, replace or remove whole pieces, and then recompute the
// starts and the total, on which the next lookup depends. The free functions carry the Unicode
// characters that a line's CP866 bytes cannot express through edits, cuts and joins.
LineStore::LineStore() { settle(); }

void LineStore::clear() {
    pieces_.clear();
    forgetRecent();
    settle();
}

// Slots are matched by the source's raw pointer, so once a source may have been released, a new
// one at the same address could otherwise be answered with old lines.
void LineStore::forgetRecent() {
    // The memory stays: a line read last may still be referred to.
    for (Recent& r : recent_) r.source = nullptr;
}

// Called before a change begins: with room in both vectors, the later piece inserts and the resize
// in settle cannot run out of memory halfway through.
void LineStore::reserveFor(std::size_t more) {
    pieces_.reserve(pieces_.size() + more);
    starts_.reserve(pieces_.size() + more);
}

// Restores the invariants after a change: no piece is empty, starts_ holds the first 0-based line
// of each piece, and size_ is their sum. Without empty pieces the starts strictly increase, as
// pieceOf needs.
void LineStore::settle() {
    // The count of an own piece may be stale here, so its vector is asked instead.
    std::erase_if(pieces_, [](const Piece& p) { return (p.source ? p.count : p.own.size()) == 0; });
    starts_.resize(pieces_.size());
    size_ = 0;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        Piece& p = pieces_[k];
        if (!p.source) p.count = static_cast<std::uint32_t>(p.own.size());
        starts_[k] = size_;
        size_ += p.count;
    }
}

// Pre: i < size_. The piece is the last one that starts at or before i: with starts 0, 5, 8 and i
// = 6, upper_bound stops at 8, giving piece 1 and offset 1.
std::size_t LineStore::pieceOf(std::uint32_t i, std::uint32_t& offset) const {
    const auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    offset = i - starts_[k];
    return k;
}

// Pairs a line's CP866 text with its UTF-8 source. shown has one entry per byte of text, 0 where
// the byte's own glyph will do.
std::shared_ptr<const OwnCharacters> makeOwnCharacters(std::string_view text, std::string_view source) {
    auto own = std::make_shared<OwnCharacters>();
    own->text = std::string(text);
    own->source = std::string(source);
    own->shown.assign(text.size(), 0);
    std::size_t at = 0;
    bool any = false;
    cp866::forEachCharacter(source, [&](char32_t cp, const cp866::TextForm& form) {
        // The position advances only while the converted form agrees with text, so a mismatch
        // leaves the remaining entries 0.
        if (at + form.size > text.size() || text.compare(at, form.size, form.bytes, form.size) != 0) return false;
        // One cell for one byte: wide characters keep their substitute, combining marks are
        // gone as in the form.
        if (form.size == 1 && unicode::cellWidth(cp) == 1 && cp >= 0xA0 &&
            cp != cp866::unicodes[static_cast<unsigned char>(form.bytes[0])]) {
            own->shown[at] = cp;
            any = true;
        }
        at += form.size;
        return true;
    });
    // An empty shown tells readers that there is nothing to substitute, sparing them the
    // comparison with the current text.
    if (!any) own->shown.clear();
    return own;
}

// Fits the characters recorded for a line to its present bytes, which may have been edited since.
// out ends up empty when there are none, else with one entry per present byte.
void shownCharacters(const LineRecord& line, std::u32string& out) {
    out.clear();
    const OwnCharacters* own = line.own.get();
    if (!own || own->shown.empty()) return;
    const std::string_view now(line.chars(), line.length), then(own->text);
    if (now == then) {
        out = own->shown;
        return;
    }
    out.assign(now.size(), 0);
    // A piece of the line as it entered (a copied part of it)...
    if (const std::size_t at = then.find(now); !now.empty() && at != std::string_view::npos) {
        std::copy_n(own->shown.begin() + static_cast<std::ptrdiff_t>(at), now.size(), out.begin());
        return;
    }
    // ... or the parts before and after an edit.
    std::size_t head = 0;
    while (head < now.size() && head < then.size() && now[head] == then[head]) ++head;
    // The tail may not overlap the head in either text. For "abcd" edited to "abXcd" both are 2
    // and only X gets 0; for "aa" grown to "aaa" the head is 2 and the tail 0.
    std::size_t tail = 0;
    while (tail < now.size() - head && tail < then.size() - head &&
           now[now.size() - 1 - tail] == then[then.size() - 1 - tail])
        ++tail;
    std::copy_n(own->shown.begin(), head, out.begin());
    std::copy_n(own->shown.end() - static_cast<std::ptrdiff_t>(tail), tail, out.end() - static_cast<std::ptrdiff_t>(tail));
}

// The UTF-8 for bytes from to to, with to clipped to the line. An unchanged line is cut from its
// source, which also keeps what the CP866 form dropped, such as combining marks; an edited one is
// rebuilt byte by byte.
std::string ownText(const LineRecord& line, std::uint32_t from, std::uint32_t to) {
    to = std::min(to, line.length);
    if (from >= to) return "";
    const std::string_view now(line.chars(), line.length);
    if (line.own && now == line.own->text) {
        const std::string& source = line.own->source;
        const std::size_t start = cp866::textLength(source, from);
        return source.substr(start, cp866::textLength(source, to) - start);
    }
    std::u32string shown;
    shownCharacters(line, shown);
    std::string out;
    for (std::uint32_t i = from; i < to; ++i) {
        if (!shown.empty() && shown[i]) cp866::appendUtf8(out, shown[i]);
        else out += cp866::toUtf8(now.substr(i, 1));
    }
    return out;
}

// The record for a part of a line, or null when no characters need keeping. The whole unchanged
// line shares its existing record instead of building another.
std::shared_ptr<const OwnCharacters> ownPart(const LineRecord& line, std::uint32_t from, std::uint32_t to) {
    to = std::min(to, line.length);
    if (!line.own || from >= to) return nullptr;
    if (from == 0 && to == line.length && std::string_view(line.chars(), line.length) == line.own->text)
        return line.own;
    std::u32string shown;
    shownCharacters(line, shown);
    if (shown.empty()) return nullptr;
    auto part = std::make_shared<OwnCharacters>();
    part->text.assign(line.chars() + from, to - from);
    part->source = ownText(line, from, to);
    part->shown.assign(shown.begin() + from, shown.begin() + to);
    return part;
}

// Builds the record for a line put together from several parts; a piece without a line stands for
// to - from spaces. text, source and shown grow together, so shown keeps one entry per byte of
// text.
std::shared_ptr<const OwnCharacters> joinedOwn(std::initializer_list<LinePiece> pieces) {
    if (std::none_of(pieces.begin(), pieces.end(), [](const LinePiece& p) { return p.line && p.line->own; }))
        return nullptr;
    try {
        auto own = std::make_shared<OwnCharacters>();
        std::u32string shown;
        for (const LinePiece& p : pieces) {
            if (p.from >= p.to) continue;
            if (!p.line) {
                own->text.append(p.to - p.from, ' ');
                own->source.append(p.to - p.from, ' ');
                own->shown.append(p.to - p.from, 0);
                continue;
            }
            const std::uint32_t to = std::min(p.to, p.line->length);
            if (p.from >= to) continue;
            own->text.append(p.line->chars() + p.from, to - p.from);
            own->source += ownText(*p.line, p.from, to);
            shownCharacters(*p.line, shown);
            if (shown.empty()) own->shown.append(to - p.from, 0);
            else own->shown.append(shown.begin() + p.from, shown.begin() + to);
        }
        return own;
    } catch (const std::bad_alloc&) {
        // Running out of memory costs only the special characters; the caller still gets a usable
        // answer.
        return nullptr;
    }
}

// Pre: i < size_. For a source's line the reference is into the ring, and its contents are
// replaced once recentLines further lines have been fetched; copy what must last longer.
const LineRecord& LineStore::operator[](std::uint32_t i) const {
    std::uint32_t offset = 0;
    const Piece& p = pieces_[pieceOf(i, offset)];
    if (!p.source) return p.own[offset];
    const std::uint32_t line = p.first + offset;
    for (const Recent& r : recent_)
        if (r.source == p.source.get() && r.line == line && r.record.text) return r.record;
    Recent& r = recent_[nextRecent_];
    nextRecent_ = (nextRecent_ + 1) % recentLines;
    p.source->line(line, scratch_);
    // A line that cannot be had for want of memory shows as empty rather than failing a read.
    char* text = new (std::nothrow) char[scratch_.size() + 1];
    // The slot matches nothing until its text is complete, so a failed allocation is not later
    // taken for a cached line.
    r.source = nullptr;
    r.record.text.reset(text);
    r.record.length = text ? static_cast<std::uint32_t>(scratch_.size()) : 0;
    if (!text) return r.record;
    std::memcpy(text, scratch_.data(), scratch_.size());
    text[scratch_.size()] = 0;
    r.source = p.source.get();
    r.line = line;
    return r.record;
}

// Makes line i the start of a piece and returns that piece's index, or the number of pieces when i
// is at or past the end. A source run of 10 lines from 0 split at 4 becomes 4 lines from 0 and 6
// from 4, both sharing the source.
std::size_t LineStore::splitAt(std::uint32_t i) {
    if (i >= size_) return pieces_.size();
    std::uint32_t offset = 0;
    const std::size_t k = pieceOf(i, offset);
    if (offset == 0) return k;
    Piece tail;
    Piece& p = pieces_[k];
    tail.source = p.source;
    if (p.source) {
        tail.first = p.first + offset;
        tail.count = p.count - offset;
        p.count = offset;
    } else {
        tail.own.assign(std::make_move_iterator(p.own.begin() + offset), std::make_move_iterator(p.own.end()));
        p.own.erase(p.own.begin() + offset, p.own.end());
    }
    pieces_.insert(pieces_.begin() + static_cast<long>(k) + 1, std::move(tail));
    settle();
    return k + 1;
}

void LineStore::set(std::uint32_t i, LineRecord&& rec) {
    std::uint32_t offset = 0;
    Piece& p = pieces_[pieceOf(i, offset)];
    if (!p.source) {
        p.own[offset] = std::move(rec);
        return;
    }
    // The line leaves its source: a piece of one own record between the source's two parts.
    std::vector<LineRecord> one;
    one.push_back(std::move(rec));
    reserveFor(2);
    // The second split only adds a piece after k, so k still names the piece that holds just line
    // i.
    const std::size_t k = splitAt(i);
    splitAt(i + 1);
    Piece& line = pieces_[k];
    line.source.reset();
    line.own = std::move(one);
    settle();
}

// Gives line i a record of its own so that it can be changed in place; a line that already has one
// is left alone.
void LineStore::makeOwn(std::uint32_t i) {
    std::uint32_t offset = 0;
    if (!pieces_[pieceOf(i, offset)].source) return;
    const LineRecord& line = (*this)[i];
    LineRecord copy;
    copy.text.reset(new char[line.length + 1]);
    // One byte more than the length takes the closing NUL along.
    std::memcpy(copy.text.get(), line.chars(), line.length + 1);
    copy.length = line.length;
    set(i, std::move(copy));
}

void LineStore::insert(std::uint32_t i, LineRecord&& rec) {
    std::vector<LineRecord> one;
    one.push_back(std::move(rec));
    insert(i, std::move(one));
}

// Pre: i <= size_; the records go before line i, or at the end when i equals size_. Extending a
// neighbouring own piece keeps the list short.
void LineStore::insert(std::uint32_t i, std::vector<LineRecord>&& recs) {
    if (recs.empty()) return;
    // Into the own piece that holds line i or ends just before it; else a piece of their own.
    std::uint32_t offset = 0;
    if (i < size_) {
        Piece& p = pieces_[pieceOf(i, offset)];
        if (!p.source) {
            p.own.insert(p.own.begin() + offset, std::make_move_iterator(recs.begin()), std::make_move_iterator(recs.end()));
            settle();
            return;
        }
    }
    if (i > 0) {
        Piece& p = pieces_[pieceOf(i - 1, offset)];
        if (!p.source) {
            p.own.insert(p.own.begin() + offset + 1, std::make_move_iterator(recs.begin()),
                         std::make_move_iterator(recs.end()));
            settle();
            return;
        }
    }
    Piece added;
    added.own = std::move(recs);
    reserveFor(3);
    const std::size_t k = splitAt(i);
    pieces_.insert(pieces_.begin() + static_cast<long>(k), std::move(added));
    settle();
}

void LineStore::erase(std::uint32_t from, std::uint32_t to) {
    if (from >= to) return;
    reserveFor(2);
    // Splitting at both ends leaves the range as whole pieces a to b - 1. As from < to, the second
    // split cannot shift a.
    const std::size_t a = splitAt(from);
    const std::size_t b = splitAt(to);
    pieces_.erase(pieces_.begin() + static_cast<long>(a), pieces_.begin() + static_cast<long>(b));
    forgetRecent();
    settle();
}

void LineStore::insert(std::uint32_t i, std::shared_ptr<const LineSource> source) {
    // The count is taken before the source is moved into the piece; a null or empty source changes
    // nothing.
    const std::uint32_t n = source ? source->count() : 0;
    if (n == 0) return;
    Piece p;
    p.source = std::move(source);
    p.count = n;
    reserveFor(2);
    const std::size_t k = splitAt(i);
    pieces_.insert(pieces_.begin() + static_cast<long>(k), std::move(p));
    settle();
}

// Describes the whole run that holds line i, not just the rest from i on; no value for an own line
// or one past the end. i counts from 0 but start from 1: a piece starting at index 5 reports 6.
std::optional<SourceRun> LineStore::runAt(std::uint32_t i) const {
    if (i >= size_) return std::nullopt;
    std::uint32_t offset = 0;
    const std::size_t k = pieceOf(i, offset);
    const Piece& p = pieces_[k];
    if (!p.source) return std::nullopt;
    return SourceRun{p.source.get(), starts_[k] + 1, p.first, p.count};
}
