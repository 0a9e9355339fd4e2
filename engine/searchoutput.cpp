// The results of a full-text search as lines of text, keywords or JSON.
#include "engine/searchoutput.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/messages.h"
#include "common/texts.h"
#include "platform/text/cp866.h"

namespace {

// Turns a finished search outcome into bytes for two writers, one for results and one for
// messages. Control enters at writeGrepOutput, which stops early on a pattern error, otherwise
// reports the unreadable sources and then walks the ranked results as keywords, text lines or
// JSON. Match spans count CP866 bytes, so texts are cut first and converted afterwards. One Names
// object serves a whole run, so a file name is worked out once however many results share it.
// Results whose lines were not kept are filled in a batch at a time and emptied once written, so
// the outcome changes along the way.
constexpr std::string_view keywordColour = "\x1b[1;35m", matchColour = "\x1b[1;31m", plainColour = "\x1b[m";

// CP866 text in the output's form.
std::string textOut(std::string_view text, const GrepFormat& format) {
    if (!format.utf8) return std::string(text);
    return format.terminal ? cp866::toUtf8(text) : cp866::toUtf8Text(text);
}

// The line's text with its matches coloured when the format colours.
std::string lineOut(const MatchedLine& line, const GrepFormat& format) {
    if (!format.colour) return textOut(line.text, format);
    std::string out;
    std::size_t at = 0;
    const std::string_view text(line.text);
    for (const MatchSpan& span : line.spans) {
        // Empty, overlapping and out-of-range spans are passed over, so at only moves forward.
        // With spans [0, 2) and [1, 3), the second starts before at = 2 and its text comes out
        // uncoloured.
        if (span.length == 0 || span.from < at || span.from + span.length > text.size()) continue;
        out += textOut(text.substr(at, span.from - at), format);
        // The colour codes are added after conversion; converted with the text for a terminal,
        // their escape character would become a glyph.
        out += matchColour;
        out += textOut(text.substr(span.from, span.length), format);
        out += plainColour;
        at = span.from + span.length;
    }
    return out + textOut(text.substr(at), format);
}

// Appends utf8 as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so the input
// has to be UTF-8 already.
void jsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative and fall into the control
        // character branch without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

const char* rankName(SearchRank rank) {
    switch (rank) {
    case SearchRank::equal: return "equal";
    case SearchRank::prefix: return "prefix";
    case SearchRank::contains: return "contains";
    case SearchRank::text: break;
    }
    return "text";
}

// The names of a result's source and library as the format shows them, each worked out once.
class Names {
public:
    explicit Names(const GrepFormat& format) : format_(format) {}
    const std::string& source(const SearchSource& s) {
        // Keyed by address, which works because results of one source share the object and the
        // outcome keeps it alive during the run.
        auto [at, made] = sources_.try_emplace(&s);
        if (made) at->second = format_.shownName ? format_.shownName(s.name) : format_.utf8 ? s.hostPath : s.name;
        return at->second;
    }
    const std::string& library(const SearchSource& s) {
        // Keyed by name, since different sources may belong to one library.
        auto [at, made] = libraries_.try_emplace(s.library);
        if (made) at->second = format_.shownName ? format_.shownName(s.library) : cp866::toUtf8Text(s.library);
        return at->second;
    }
    std::string jsonSource(const SearchSource& s) {
        return format_.shownName ? source(s) : cp866::toUtf8Text(s.name);
    }
    std::string unreadable(const std::string& dosName) const {
        return format_.shownName ? format_.shownName(dosName) : dosName;
    }

private:
    const GrepFormat& format_;
    std::unordered_map<const SearchSource*, std::string> sources_;
    std::unordered_map<std::string, std::string> libraries_;
};

std::string jsonResult(const SearchResult& r, Names& names) {
    std::string out = "{\"keyword\":";
    jsonString(out, cp866::toUtf8Text(r.keyword));
    out += ",\"library\":";
    jsonString(out, names.library(*r.source));
    out += ",\"source\":";
    jsonString(out, names.jsonSource(*r.source));
    out += ",\"path\":";
    jsonString(out, r.source->hostPath);
    out += ",\"line\":" + std::to_string(r.line) + ",\"rank\":\"" + rankName(r.rank) +
           "\",\"matches\":" + std::to_string(r.matches) + ",\"lines\":[";
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const MatchedLine& line = r.lines[i];
        if (i) out += ',';
        out += "{\"line\":" + std::to_string(line.line) + ",\"text\":";
        jsonString(out, cp866::toUtf8Text(line.text));
        // Characters of the text: each CP866 byte is one.
        out += ",\"spans\":[";
        for (std::size_t k = 0; k < line.spans.size(); ++k) {
            if (k) out += ',';
            out += "[" + std::to_string(line.spans[k].from) + "," + std::to_string(line.spans[k].length) + "]";
        }
        out += "]}";
    }
    return out + "]}";
}

}  // namespace

namespace {

// "NAME: cannot be read", the name as the host spells it, not taken for CP866.
std::string unreadableLine(const std::string& name, Names& names, const GrepFormat& format, const GrepFormat& plain) {
    char line[256];
    // The message is formatted with "%s" standing for itself, so the placeholder survives the
    // conversion from CP866 and the name, perhaps already UTF-8, is put in afterwards unconverted.
    formatMessage(line, localText("%s: не удаётся прочитать"_866), "%s");
    std::string text = textOut(line, plain);
    const std::size_t at = text.find("%s");
    const std::string shown = format.shownName ? names.unreadable(name) : textOut(name, plain);
    if (at != std::string::npos) text.replace(at, 2, shown);
    return text;
}

}  // namespace

int writeGrepOutput(SearchOutcome& outcome, const SearchPattern& pattern, const GrepFormat& format,
                    const ByteWriter& out, const ByteWriter& err) {
    const std::string end = format.lineEnd ? format.lineEnd : "\n";
    GrepFormat plain;
    plain.utf8 = format.utf8;
    auto message = [&](const std::string& text) { err(textOut(text, plain) + end); };
    if (!outcome.error.empty()) {
        message(outcome.error);
        return grepError;
    }
    Names names(format);
    for (const std::string& name : outcome.unreadable) err(unreadableLine(name, names, format, plain) + end);
    std::unordered_set<std::string_view> listed;
    if (format.json && format.jsonDocument) out("{\"results\":[" + end);
    // Lines not kept are read again a batch of results at a time, about as many lines as the
    // search keeps, and kept only while written.
    constexpr std::size_t batchLines = 32768, batchResults = 8192;
    std::vector<SearchResult*> unread;
    std::size_t batchEnd = 0;
    for (std::size_t at = 0; at < outcome.results.size(); ++at) {
        SearchResult& r = outcome.results[at];
        if (format.keywordsOnly) {
            // The set holds views into the results' keywords, so outcome.results must not be
            // resized or its keywords changed during the loop.
            if (listed.insert(r.keyword).second) out(textOut(r.keyword, format) + end);
            continue;
        }
        if (at == batchEnd) {
            unread.clear();
            // At least one result is taken each time, and the last may overshoot: two unread
            // results of 20000 matches each both go in, as 20000 is still below 32768.
            for (std::size_t lines = 0; batchEnd < outcome.results.size() && lines < batchLines &&
                                        batchEnd - at < batchResults;
                 ++batchEnd) {
                SearchResult& next = outcome.results[batchEnd];
                if (next.linesKept) continue;
                unread.push_back(&next);
                // Matches stand in for lines: a matched line holds at least one match, so this
                // does not undercount.
                lines += next.matches;
            }
            readResultLines(pattern, unread);
        }
        // Binary search works because unread was filled in order from one vector, so its pointers
        // ascend.
        const bool reread = !r.lines.empty() && std::binary_search(unread.begin(), unread.end(), &r);
        if (format.json) {
            out((format.jsonDocument && at > 0 ? "," : "") + jsonResult(r, names) + end);
        } else {
            std::string head = format.colour ? std::string(keywordColour) + textOut(r.keyword, format) + std::string(plainColour)
                                             : textOut(r.keyword, format);
            head += "  " + names.source(*r.source) + ":";
            // No matched lines means that the name alone matched, so the declaration's line is
            // given without text.
            if (r.lines.empty()) out(head + std::to_string(r.line) + ":" + end);
            for (const MatchedLine& line : r.lines) out(head + std::to_string(line.line) + ": " + lineOut(line, format) + end);
        }
        if (reread) {
            r.lines.clear();
            r.lines.shrink_to_fit();
            r.linesKept = false;
        }
    }
    if (format.json && format.jsonDocument) out("]}" + end);
    // Results outweigh unreadable sources: those turn the status into an error only when nothing
    // was found.
    if (!outcome.results.empty()) return grepFound;
    return outcome.unreadable.empty() ? grepNothing : grepError;
}
