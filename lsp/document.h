// The editor's live texts: open documents, their changes, and positions in the client's units.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// How a position's character counts: UTF-16 code units (the protocol's default), UTF-8
// bytes, or code points.
enum class PositionEncoding { utf16, utf8, utf32 };

const char* encodingName(PositionEncoding encoding);

struct TextPosition {
    long line = 0;       // from 0
    long character = 0;  // from 0, in the encoding's units
};

// Byte offset in UTF-8 text of a position; a character past the end of its line stands at
// the line's end, a line past the last at the end of the text.
std::size_t offsetAt(std::string_view text, TextPosition position, PositionEncoding encoding);
// Units of the encoding that the UTF-8 bytes take.
long unitsOf(std::string_view utf8, PositionEncoding encoding);

// The line of text holding offset (without its line end) and where it starts.
std::string_view lineAround(std::string_view text, std::size_t offset, std::size_t& lineStart);

struct Document {
    std::string text;  // UTF-8, as the client holds it
    long version = 0;
};

class Documents {
public:
    void open(const std::string& uri, std::string text, long version);
    void close(const std::string& uri);
    // Replaces the whole text.
    bool replace(const std::string& uri, std::string text, long version);
    // Replaces from start to end (start before end, else swapped) with text.
    bool edit(const std::string& uri, TextPosition start, TextPosition end, std::string_view text,
              PositionEncoding encoding);
    const Document* find(const std::string& uri) const;

private:
    std::map<std::string, Document> documents_;
};
