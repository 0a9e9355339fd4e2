// The description reader: a keyword's text read from its source between its marked lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "common/fmgr/filemgr.h"
#include "engine/library.h"

class MessageSink;

// Longest line piece handed to the sink; a longer source line arrives in pieces of this size.
inline constexpr int descriptionLineMax = 255;

// Puts the description of entry, read from sourceName, line by line to sink. raw: whole lines,
// marks included, and a missing closing line is no error. Failures set library.status and are
// reported (a position that cannot be reached is not). Returns 1 on success. checked, when
// given, is the source's entry that the file was found to match: a file opened that does not
// (another one put in its place since) is not read, and descriptionReplaced is returned
// with nothing reported.
inline constexpr int descriptionReplaced = -1;
int readDescription(Library& library, const char* sourceName, const KeywordEntry& entry,
                    MessageSink& sink, bool raw, const SourceEntry* checked = nullptr);
// The same from a source already open as stream, whose encoding (isUtf8Source) the caller has
// judged once: for the descriptions of many keywords of one source, each at its own position.
int readDescriptionAt(Library& library, TextFile& stream, bool utf8, const char* sourceName,
                      const KeywordEntry& entry, MessageSink& sink, bool raw);
class DescriptionLines;
// The same from a source's bytes held in memory (the whole file as read; its encoding judged
// once by the caller), touching no library and no file: threads may read the descriptions of
// many sources at once. The failures are put in status and reported to reports, as
// readDescriptionAt puts them in the library and its messages. lines is the caller's, reused
// from one description to the next.
int readDescriptionIn(const Specification& spec, std::string_view source, bool utf8, const char* sourceName,
                      const KeywordEntry& entry, DescriptionLines& lines, MessageSink& sink, MessageSink& reports,
                      ErrorCode& status, bool raw);

// What a line of a source is to the description of keyword under spec.
enum class DescriptionLine {
    body,     // a line of the text
    found,    // the declaration or closing line of keyword; outside raw mode the line is cut
              // at its BeginMark, keeping the text before it
    dropped,  // outside raw mode: a marked line of other keywords only, not shown
};
DescriptionLine classifyDescriptionLine(const Specification& spec, bool raw, char* line, const char* keyword);

// The lines of a source as a description takes them, in pieces of at most
// descriptionLineMax characters. In a source that is UTF-8 text (isUtf8Source, by the whole
// file) a line beyond ASCII enters as its CP866 form (so the marks are found in it as in any
// line), its own bytes kept beside each piece. The lines come from an open file, or from
// bytes in memory as the file would give them from where they start.
class DescriptionLines {
public:
    explicit DescriptionLines(TextFile& stream) : stream_(&stream), utf8_(isUtf8Source(stream)) {}
    DescriptionLines(TextFile& stream, bool utf8) : stream_(&stream), utf8_(utf8) {}
    // Over no text until start.
    DescriptionLines() = default;
    // Reads text from its start on, up to its first Ctrl-Z, as a text file read from there.
    void start(std::string_view text, bool utf8);
    bool atEnd() const {
        return next_ >= line_.size() && !pieceLeft_ && (stream_ ? stream_->atEnd() != 0 : at_ >= text_.size());
    }
    // The next piece into buffer (descriptionLineMax + 1 bytes), NUL-terminated.
    void read(char* buffer);
    // The source's own bytes of the piece last read when its line was taken from UTF-8; else empty.
    const std::string& sourceForm() const { return pieceSource_; }
    // The piece last read is kept up to `length` bytes of its CP866 form, its source form
    // with it.
    void cut(std::size_t length);

private:
    void readLine();
    void endAtCtrlZ();  // the text ends at a Ctrl-Z where the next line would start

    TextFile* stream_ = nullptr;
    std::string_view text_;  // without a stream: the bytes, cut at a Ctrl-Z once one is met
    std::size_t at_ = 0;     // where the next line of text_ starts
    bool utf8_ = false;      // the source is UTF-8 text
    std::string line_;       // the current line, CP866
    std::string source_;     // its own bytes when it was taken from UTF-8, else empty
    std::size_t next_ = 0;   // where its next piece starts in line_
    bool pieceLeft_ = false; // an empty line still to hand out
    std::string pieceSource_;
};

// Reads the next line of a description into buffer (descriptionLineMax + 1 bytes) under the
// library's marking. Returns 0 for a line of the body, non-zero when the line sought
// (declaration or closing line of keyword) was found, its kept part left in buffer, or the
// file ended (buffer empty; outside raw mode that sets status -3 and reports the missing
// closing mark).
int nextDescriptionLine(Library& library, bool raw, char* buffer, const char* keyword,
                        DescriptionLines& lines);
