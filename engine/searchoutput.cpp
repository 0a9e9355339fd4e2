// The results of a full-text search as lines of text, keywords or JSON.
#include "engine/searchoutput.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/messages.h"
#include "common/texts.h"
#include "platform/text/cp866.h"

namespace {

constexpr std::string_view keywordColour = "\x1b[1;35m", matchColour = "\x1b[1;31m", plainColour = "\x1b[m";

// CP866 text in the output's form.
std::string textOut(std::string_view text, const GrepFormat& format) {
    if (!format.utf8) return std::string(text);
    return format.terminal ? cp866::toUtf8(text) : cp866::toUtf8Text(text);
}

// The line's text with its matches coloured on a terminal.
std::string lineOut(const MatchedLine& line, const GrepFormat& format) {
    if (!format.terminal) return textOut(line.text, format);
    std::string out;
    std::size_t at = 0;
    const std::string_view text(line.text);
    for (const MatchSpan& span : line.spans) {
        if (span.length == 0 || span.from < at || span.from + span.length > text.size()) continue;
        out += textOut(text.substr(at, span.from - at), format);
        out += matchColour;
        out += textOut(text.substr(span.from, span.length), format);
        out += plainColour;
        at = span.from + span.length;
    }
    return out + textOut(text.substr(at), format);
}

void jsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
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

std::string jsonResult(const SearchResult& r) {
    std::string out = "{\"keyword\":";
    jsonString(out, cp866::toUtf8Text(r.keyword));
    out += ",\"library\":";
    jsonString(out, cp866::toUtf8Text(r.source->library));
    out += ",\"source\":";
    jsonString(out, cp866::toUtf8Text(r.source->name));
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

int writeGrepOutput(SearchOutcome& outcome, const SearchPattern& pattern, const GrepFormat& format,
                    const ByteWriter& out, const ByteWriter& err) {
    const std::string end = format.lineEnd ? format.lineEnd : "\n";
    auto message = [&](const std::string& text) { err(textOut(text, GrepFormat{false, false, false, format.utf8, nullptr}) + end); };
    if (!outcome.error.empty()) {
        message(outcome.error);
        return grepError;
    }
    for (const std::string& name : outcome.unreadable) {
        char line[256];
        formatMessage(line, localText("%s: не удаётся прочитать"_866), name.c_str());
        message(line);
    }
    std::set<std::string> listed;
    // Lines not kept are read again a batch of results at a time, and kept only while written.
    constexpr std::size_t batch = 256;
    std::vector<SearchResult*> unread;
    for (std::size_t at = 0; at < outcome.results.size(); ++at) {
        SearchResult& r = outcome.results[at];
        if (format.keywordsOnly) {
            if (listed.insert(r.keyword).second) out(textOut(r.keyword, format) + end);
            continue;
        }
        if (at % batch == 0) {
            unread.clear();
            for (std::size_t k = at; k < std::min(at + batch, outcome.results.size()); ++k)
                if (!outcome.results[k].linesKept) unread.push_back(&outcome.results[k]);
            readResultLines(pattern, unread);
        }
        const bool reread = std::find(unread.begin(), unread.end(), &r) != unread.end();
        if (format.json) {
            out(jsonResult(r) + end);
        } else {
            std::string head = format.terminal ? std::string(keywordColour) + textOut(r.keyword, format) + std::string(plainColour)
                                               : textOut(r.keyword, format);
            head += "  " + (format.utf8 ? r.source->hostPath : r.source->name) + ":";
            if (r.lines.empty()) out(head + std::to_string(r.line) + ":" + end);
            for (const MatchedLine& line : r.lines) out(head + std::to_string(line.line) + ": " + lineOut(line, format) + end);
        }
        if (reread) {
            r.lines.clear();
            r.lines.shrink_to_fit();
            r.linesKept = false;
        }
    }
    if (!outcome.results.empty()) return grepFound;
    return outcome.unreadable.empty() ? grepNothing : grepError;
}
