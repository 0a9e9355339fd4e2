// The pane's lines: records of its own, and runs of lines that a source produces on demand.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A line of a UTF-8 source beyond its CP866 form: the form as the line entered, the source's
// own bytes of it, and for each byte of the form the character shown there (0: the byte's own,
// where the character's form is longer or shorter than one byte, or is the substitute of a
// wide character).
struct OwnCharacters {
    std::string text;
    std::string source;
    std::u32string shown;
};
// Pre: text is the CP866 form of source, or a beginning of it (a piece of a line cut short).
std::shared_ptr<const OwnCharacters> makeOwnCharacters(std::string_view text, std::string_view source);

// One line of text: its length and its CP866 characters with a terminating NUL.
// Lines in the list hold exactly length + 1 bytes; the line buffer holds capacity + 1.
struct LineRecord {
    std::uint32_t length = 0;
    std::unique_ptr<char[]> text;  // never null once the record is in use
    // The characters of the source the line was made from; null for a line of CP866 alone.
    // Edits keep it: the parts of the line that stand as they entered show them still.
    std::shared_ptr<const OwnCharacters> own;

    const char* chars() const { return text ? text.get() : ""; }
};

// Index by index the character the line shows where it is not its byte's own (0 there); empty
// when there is none. The part of a line that stands as it entered (all of it, a piece
// copied out of it, what is left before and after an edit) keeps its own characters.
void shownCharacters(const LineRecord& line, std::u32string& out);
// line[from, to) as UTF-8 for the system's clipboard: the source's own bytes where the line
// stands as it entered, else its characters as shown.
std::string ownText(const LineRecord& line, std::uint32_t from, std::uint32_t to);
// The own characters of line[from, to) for a record of that part alone; null when it has none.
std::shared_ptr<const OwnCharacters> ownPart(const LineRecord& line, std::uint32_t from, std::uint32_t to);
// A piece of a line that an edit puts together: line[from, to), or to - from blanks when line
// is null.
struct LinePiece {
    const LineRecord* line;
    std::uint32_t from, to;
};
// The own characters of a line made of pieces one after another (a join, a paste); null when
// no piece has any, or when there is no memory for them (the line then shows its CP866 form).
std::shared_ptr<const OwnCharacters> joinedOwn(std::initializer_list<LinePiece> pieces);

// What the typed search of the help pane looks for in the marks of lines: the mark
// character, and the text that a mark's keyword (after its leading blanks) is to begin with,
// compared in upper case.
struct MarkQuery {
    unsigned char mark;
    const char* text;
    std::uint32_t length;
};

// Where the typed search stops in a line: its index there, and how many characters matched.
struct MarkHit {
    std::uint32_t line;   // of the source
    std::uint32_t index;  // where the cursor goes
    std::uint32_t matched;
};

// Lines produced when they are needed, for a text too large to hold line by line (the
// keyword index). Its lines never change; a pane that edits one keeps the edited copy.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual std::uint32_t count() const = 0;
    // Line i (from 0) as the pane would have stored it: no trailing blanks.
    virtual void line(std::uint32_t i, std::string& out) const = 0;
    // The typed search over lines [from, to) of the source, with the result the help pane
    // would reach reading them one by one: the first line holding a whole match (hit with
    // matched = query length), else the earliest of the longest partial matches when it is
    // longer than longerThan, else none. False when the source cannot tell without its lines
    // being read.
    virtual bool searchMarks(const MarkQuery& query, std::uint32_t from, std::uint32_t to,
                             std::uint32_t longerThan, std::optional<MarkHit>& hit) const {
        (void)query, (void)from, (void)to, (void)longerThan, (void)hit;
        return false;
    }
};

// A run of source lines in the pane: pane lines start ... start + count - 1 (from 1) are
// lines first ... of source.
struct SourceRun {
    const LineSource* source;
    std::uint32_t start;
    std::uint32_t first;
    std::uint32_t count;
};

// Lines by index (from 0), a vector's operations over pieces that are either records of the
// store's own or a run of a source's lines. A line of a source is produced when it is read
// and kept among the last few read; a reference to it stays valid for the next
// recentLines - 1 reads of other source lines. Writing a line of a source makes it the
// store's own.
class LineStore {
public:
    static constexpr int recentLines = 16;

    LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    std::uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const LineRecord& operator[](std::uint32_t i) const;
    const LineRecord& back() const { return (*this)[size_ - 1]; }

    void clear();
    // Each may throw std::bad_alloc; the lines are then those of before.
    // Throws only when line i is a source's and not yet made the store's own.
    void set(std::uint32_t i, LineRecord&& rec);
    // Line i, unchanged, becomes the store's own, so that set cannot fail on it.
    void makeOwn(std::uint32_t i);
    void insert(std::uint32_t i, LineRecord&& rec);
    void insert(std::uint32_t i, std::vector<LineRecord>&& recs);
    void push_back(LineRecord&& rec) { insert(size_, std::move(rec)); }
    void erase(std::uint32_t from, std::uint32_t to);  // [from, to)
    // The source's lines before line i (i may be the size).
    void insert(std::uint32_t i, std::shared_ptr<const LineSource> source);

    // The run of source lines that holds line i, if it is one.
    std::optional<SourceRun> runAt(std::uint32_t i) const;

private:
    struct Piece {
        std::shared_ptr<const LineSource> source;  // null: the records are the store's own
        std::uint32_t first = 0;                   // of the source's lines
        std::uint32_t count = 0;
        std::vector<LineRecord> own;
    };
    struct Recent {
        const LineSource* source = nullptr;
        std::uint32_t line = 0;
        LineRecord record;
    };

    // The piece that holds line i, and i's offset in it.
    std::size_t pieceOf(std::uint32_t i, std::uint32_t& offset) const;
    // Splits the piece that holds line i so that a piece starts at i (i may be the size);
    // the index of that piece.
    std::size_t splitAt(std::uint32_t i);
    // Drops empty pieces and counts the lines again; allocates nothing after reserveFor.
    void settle();
    void reserveFor(std::size_t more);
    // No line read before is taken for a source's any more (its source may go).
    void forgetRecent();

    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> starts_;  // first line of each piece
    std::uint32_t size_ = 0;
    mutable Recent recent_[recentLines];
    mutable int nextRecent_ = 0;
    mutable std::string scratch_;
};
