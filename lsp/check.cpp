// Checks of marked sources, with the scanner's and the description reader's own rules.
#include "lsp/check.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "common/texts.h"
#include "engine/description.h"
#include "engine/libraryset.h"
#include "lsp/libraries.h"
#include "platform/files/dosfs.h"
#include "engine/scanner.h"
#include "lsp/marks.h"
#include "platform/text/cp866.h"

namespace {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::size_t cut = end > at && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(at, cut - at));
        at = end + 1;
    }
    return lines;
}

// format holds one %s, or %c%s%c with c on both sides.
std::string formatted(const char* format, const std::string& word, char c = 0) {
    char buffer[512];
    format = localText(format);
    if (c) std::snprintf(buffer, sizeof buffer, format, c, word.c_str(), c);
    else std::snprintf(buffer, sizeof buffer, format, word.c_str());
    return buffer;
}

// True when a line after declaration line i closes the description of word; the lines of its
// text go into body.
bool descriptionCloses(const Specification& spec, const std::vector<std::string>& lines, long i,
                       const std::string& word, std::set<long>& body) {
    char piece[descriptionLineMax + 1];
    for (long j = i + 1; j < static_cast<long>(lines.size()); ++j) {
        std::size_t n = std::min<std::size_t>(lines[j].size(), descriptionLineMax);
        lines[j].copy(piece, n);
        piece[n] = 0;
        switch (classifyDescriptionLine(spec, false, piece, word.c_str())) {
        case DescriptionLine::found: return true;
        case DescriptionLine::body: body.insert(j); break;
        case DescriptionLine::dropped: break;
        }
    }
    return false;
}

// The declared keywords: each once, within the reader's reach and with its closing mark. The
// lines of description text go into body.
void checkDeclarations(const Specification& spec, const std::vector<std::string>& lines,
                       std::vector<Finding>& findings, std::set<long>& body) {
    std::unordered_map<std::string, long> declared;  // keyword -> its first declaration line
    for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
        const std::string line(lines[i]);
        const char* at = nullptr;
        DeclaredKeyword keyword;
        while (nextDeclaredKeyword(spec, line.c_str(), at, keyword)) {
            if (keyword.length == 0 || keyword.length > maxKeywordLength) break;  // the scanner's -2
            const std::string word(keyword.text, keyword.length);
            const long column = static_cast<long>(keyword.text - line.c_str());
            // The reader takes a line in pieces of descriptionLineMax: a keyword whose closing
            // delimiter lies beyond the first piece is never found.
            if (column + static_cast<long>(keyword.length) >= descriptionLineMax) {
                findings.push_back({i, column, Finding::warning,
                                    formatted("Слово %s за 255-м символом строки не попадёт в справочник"_866, word)});
                continue;
            }
            if (auto [it, fresh] = declared.emplace(word, i); !fresh) {
                findings.push_back({i, column, Finding::error,
                                    std::string(errorText(ErrDuplicate)) + ": " + word});
                continue;
            }
            if (!descriptionCloses(spec, lines, i, word, body))
                findings.push_back({i, column, Finding::error,
                                    formatted("Отсутствует маркировка %c%s%c"_866, word, spec.KeyWordOFF)});
        }
    }
}

// The marks in description text: references to unknown words and lone mark characters.
void checkMarks(const std::vector<std::string>& lines, const std::set<long>& body,
                const std::function<bool(const std::string&)>& isKeyword, std::vector<Finding>& findings) {
    for (long j : body) {
        MarkedLine marked = parseMarks(lines[j]);
        for (const auto& ref : marked.references)
            if (!isKeyword(ref.word))
                findings.push_back({j, static_cast<long>(ref.at), Finding::warning,
                                    formatted("Ссылка на неизвестное слово %s"_866, ref.word)});
        for (std::size_t at : marked.loneMarks)
            findings.push_back({j, static_cast<long>(at), Finding::warning,
                                formatted("Одиночный символ %s в описании"_866, std::string(1, lines[j][at]))});
    }
}

}  // namespace

std::vector<Finding> checkSource(std::string_view text, const Specification& spec,
                                 const std::function<bool(const std::string&)>& isKeyword) {
    std::vector<Finding> findings;
    // The lines of a UTF-8 source are checked in their CP866 form, as the scan and the reader
    // take them; the columns found go back to the source's bytes at the end.
    const auto source = splitLines(text);
    const bool utf8 = cp866::isUtf8Source(text);
    std::vector<std::string> lines;
    lines.reserve(source.size());
    for (std::string_view line : source) lines.push_back(utf8 ? cp866::fromUtf8Text(line) : std::string(line));
    std::set<long> body;  // lines of some description's text
    checkDeclarations(spec, lines, findings, body);
    checkMarks(lines, body, isKeyword, findings);
    for (Finding& f : findings)
        if (utf8)
            f.column = static_cast<long>(cp866::textLength(source[static_cast<std::size_t>(f.line)],
                                                           static_cast<std::size_t>(f.column)));
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return findings;
}

void checkLibraries(LibrarySet& set, const std::function<void(const CheckedSource&)>& each) {
    auto isKeyword = [&](const std::string& word) { return set.findKeyword(word.c_str()) != nullptr; };
    for (std::uint16_t i = 0; i < set.libraries.count(); ++i) {
        Library& library = *static_cast<Library*>(set.libraries.itemAt(i));
        for (std::uint16_t s = 0; s < library.header.sourceCount; ++s) {
            SourceEntry record;
            if (!library.readSource(s, record)) break;
            CheckedSource source{library, library.sourceName(record), {}, false, {}};
            std::string bytes;
            source.readable = dosResolve(source.name.c_str(), source.hostPath) && readWholeFile(source.name, bytes);
            if (source.readable) source.findings = checkSource(bytes, library.header.spec, isKeyword);
            each(source);
        }
    }
}
