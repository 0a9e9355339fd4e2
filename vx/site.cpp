// The site of vx html: its pages made from the loaded libraries, written through the site's
// directory (vx/sitedir.h), the script and style of vx/siteassets.cpp beside them.
#include "vx/site.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/charset.h"
#include "common/fmgr/filemgr.h"
#include "engine/description.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/markup.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/run.h"
#include "vx/sitedir.h"

namespace fs = std::filesystem;

// The script and the style of every site.
extern const char* const siteScript;
extern const char* const siteStyle;

namespace {

constexpr const char* scriptFile = "vx.js";
constexpr const char* styleFile = "vx.css";
constexpr const char* keywordsFile = "keywords.js";
constexpr const char* fullTextFile = "fulltext.js";

std::string hex2(unsigned char c) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", c);
    return s;
}

// A string literal of a script: quotes, backslashes, control characters, '<' (no text of a
// keyword can close a script) and the two line separators escaped.
void appendJsString(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == 0x7F) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            out += e;
        } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 || static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void appendBase36(std::string& out, std::uint32_t value) {
    char digits[8];
    int n = 0;
    do {
        const std::uint32_t d = value % 36;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= 36;
    } while (value);
    while (n) out += digits[--n];
}

// The words of the full-text search: runs of Latin letters, digits, '_', and the letters of
// the Latin, Greek and Cyrillic blocks beyond ASCII, folded to lower case for ASCII and
// Cyrillic (as the page's script folds what is typed).
bool wordCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F);
}

char32_t folded(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Word -> the keywords (ordinals in the index) whose descriptions hold it.
class FullText {
public:
    void add(std::string_view utf8, std::uint32_t ordinal) {
        std::string word;
        std::size_t characters = 0;
        auto end = [&] {
            if (characters >= 2) {
                std::vector<std::uint32_t>& list = words_[word];
                if (list.empty() || list.back() != ordinal) list.push_back(ordinal);
            }
            word.clear();
            characters = 0;
        };
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                // The common case at once: an ASCII letter or digit.
                ++i;
                if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_') {
                    word += static_cast<char>(b);
                    ++characters;
                } else if (b >= 'A' && b <= 'Z') {
                    word += static_cast<char>(b + 32);
                    ++characters;
                } else if (characters) {
                    end();
                }
                continue;
            }
            const char32_t c = cp866::decodeUtf8(utf8.data(), utf8.size(), i);
            if (wordCharacter(c)) {
                appendUtf8(word, folded(c));
                ++characters;
            } else if (characters) {
                end();
            }
        }
        if (characters) end();
    }

    // VX_FULLTEXT: the words in code point order, and for each its keywords as runs: each run
    // "GAP" or "GAP.MORE" in base 36, GAP from the end of the run before, MORE the ordinals
    // after its first.
    std::string script() const {
        std::vector<const std::string*> order;
        order.reserve(words_.size());
        for (const auto& [word, list] : words_) order.push_back(&word);
        std::sort(order.begin(), order.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        std::string out = "window.VX_FULLTEXT={words:[";
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, *order[i]);
        }
        out += "],lists:[";
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i) out += ',';
            std::vector<std::uint32_t> list = words_.at(*order[i]);
            std::sort(list.begin(), list.end());
            out += '"';
            std::uint32_t next = 0;
            for (std::size_t k = 0; k < list.size();) {
                std::size_t last = k;
                while (last + 1 < list.size() && list[last + 1] == list[last] + 1) ++last;
                if (k) out += ',';
                appendBase36(out, list[k] - next);
                if (last > k) {
                    out += '.';
                    appendBase36(out, static_cast<std::uint32_t>(last - k));
                }
                next = list[last] + 1;
                k = last + 1;
            }
            out += '"';
        }
        return out + "]};\n";
    }

private:
    std::unordered_map<std::string, std::vector<std::uint32_t>> words_;
};

// The system's texts the pages show, in the run's language.
struct Labels {
    std::string index = VxRun::text("Указатель"_866);
    std::string search = VxRun::text("Поиск ключевого слова"_866);
    std::string fullText = VxRun::text("Полный текст"_866);
    std::string nothing = VxRun::text("ничего не найдено"_866);
    std::string needsScripts = VxRun::text("Поиск работает со скриптами; указатель по буквам:"_866);
    std::string keywords = VxRun::text("ключевых слов"_866);
};

// A page of one source of one library.
struct Page {
    Library* library = nullptr;
    std::uint16_t sourceIndex = 0;
    std::string sourceDos;      // as the library stores it
    std::string sourcePath;     // absolute host path
    std::string path;           // as the library names it (sourcePathInLibrary)
    std::string libraryName;    // the library's file name
    std::string file;           // of the page in the site
    std::vector<std::uint32_t> ordinals;  // its keywords
};

// A group of the index: the keywords from first on, under one initial.
struct Group {
    std::string label;  // UTF-8
    std::string file;   // its page, readable without scripts
    std::uint32_t first = 0;
};

class Site {
public:
    Site(VxRun& run, const SiteOptions& options) : run_(run), options_(options), directory_(run) {}

    int write() {
        if (!directory_.open(options_.directory)) return statusError;
        LibrarySet& set = run_.set();
        set.rescanChangedSources();
        set.takeStatuses();
        collect();
        bool done = true;
        FullText fullText;
        for (Page& page : pages_) done = writePage(page, fullText) && done;
        done = directory_.put(styleFile, siteStyle) && done;
        done = directory_.put(scriptFile, siteScript) && done;
        done = directory_.put(keywordsFile, keywordsScript()) && done;
        done = directory_.put(fullTextFile, fullText.script()) && done;
        for (std::size_t g = 0; g < groups_.size(); ++g) done = directory_.put(groups_[g].file, groupPage(g)) && done;
        done = directory_.put("index.html", indexPage()) && done;
        done = directory_.finish() && done;
        return done ? statusDone : statusError;
    }

private:
    // Pages, ordinals and groups from the sorted collection.
    void collect() {
        LibrarySet& set = run_.set();
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::size_t> pageOf;
        std::map<std::string, int> fileNames;
        const auto items = set.keywords.items();
        entries_.reserve(items.size());
        names_.reserve(items.size());
        unsigned char heading = 0;
        for (void* item : items) {
            const auto& entry = *static_cast<const KeywordEntry*>(item);
            const std::uint32_t ordinal = static_cast<std::uint32_t>(entries_.size());
            const auto key = std::make_pair(entry.libraryNumber, entry.sourceIndex);
            auto found = pageOf.find(key);
            if (found == pageOf.end()) {
                found = pageOf.emplace(key, pages_.size()).first;
                pages_.push_back(makePage(entry, fileNames));
            }
            pages_[found->second].ordinals.push_back(ordinal);
            entries_.push_back(&entry);
            pageOfEntry_.push_back(static_cast<std::uint32_t>(found->second));
            names_.push_back(cp866::toUtf8(entry.text));
            ordinalOf_.emplace(&entry, ordinal);
            const unsigned char initial = static_cast<unsigned char>(toUpper866(entry.text[0]));
            if (isWordLetter(static_cast<char>(initial)) && initial != heading) {
                heading = initial;
                groups_.push_back({cp866::toUtf8(std::string(1, static_cast<char>(initial))),
                                   "i-" + hex2(initial) + ".html", ordinal});
            } else if (groups_.empty()) {
                groups_.push_back({"#", "i-00.html", ordinal});
            }
        }
    }

    Page makePage(const KeywordEntry& entry, std::map<std::string, int>& fileNames) {
        Page page;
        page.library = run_.set().libraryByNumber(entry.libraryNumber);
        page.sourceIndex = entry.sourceIndex;
        SourceEntry record{};
        if (page.library && page.library->readSource(entry.sourceIndex, record))
            page.sourceDos.assign(record.fileName, sourceNameLength(record));
        page.sourcePath = run_.absolute(run_.hostPathOf(page.sourceDos));
        const std::string libraryPath = page.library ? run_.absolute(run_.shownLibrary(*page.library)) : "";
        page.libraryName = fs::path(libraryPath).filename().string();
        page.path = sourcePathInLibrary(libraryPath, page.sourcePath);
        // Named by the library and the source's path in it, so that the page keeps its address
        // wherever the project is checked out.
        std::string slug;
        for (unsigned char c : page.path)
            slug += (std::isalnum(c) || c == '.' || c == '_' || c == '-') && c < 0x80 ? static_cast<char>(c) : '_';
        while (!slug.empty() && slug[0] == '_') slug.erase(0, 1);
        char hash[12];
        std::snprintf(hash, sizeof hash, "%06llx",
                      static_cast<unsigned long long>(siteHash(page.libraryName + "\n" + page.path) & 0xFFFFFF));
        page.file = "s-" + slug + "-" + hash;
        if (const int n = fileNames[page.file]++) page.file += "-" + std::to_string(n + 1);
        page.file += ".html";
        return page;
    }

    std::string head(const std::string& title) const {
        return "<!DOCTYPE html>\n<html class=\"nojs\"><head><meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
               htmlEscaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + styleFile + "\">\n</head>\n";
    }

    std::string headerBar(const std::string& where) const {
        return "<header><a class=\"home\" href=\"index.html\">" + htmlEscaped(labels_.index) +
               "</a><span class=\"where\">" + htmlEscaped(where) + "</span></header>\n";
    }

    // The link to a keyword named in a reference, from the page at; empty when none is named so.
    std::string referenceLink(const std::string& word, std::size_t at) const {
        const KeywordEntry* entry = run_.set().findKeyword(word.c_str());
        if (!entry) return "";
        const std::uint32_t ordinal = ordinalOf_.at(entry);
        const std::size_t page = pageOfEntry_[ordinal];
        return (page == at ? "" : pages_[page].file) + "#" + anchorId(names_[ordinal]);
    }

    // One line of a description, shown as the viewer shows it: marks and reference parts
    // hidden, a closed mark a link to the keyword it names. text is CP866, or the source's own
    // UTF-8 when utf8; shown gets the line's text for the full-text index.
    void appendLine(std::string& out, std::string_view text, bool utf8, std::size_t at, std::string& shown) const {
        parseMarkup(text, MarkChars{}, MarkReading::shown, markup_);
        for (const MarkSpan& span : markup_.spans) {
            if (!markup_.isShown(span)) continue;
            const std::string_view piece = text.substr(span.from, span.to - span.from);
            const std::string u = utf8 ? std::string(piece) : cp866::toUtf8(piece);
            shown += u;
            if (span.mark == noIndex || !markup_.marks[span.mark].closed) {
                out += htmlEscaped(u);
                continue;
            }
            const Mark& mark = markup_.marks[span.mark];
            const std::string_view named = mark.hasTarget() ? markup_.target(mark) : markup_.keyword(mark);
            const std::string link = referenceLink(utf8 ? cp866::fromUtf8Text(named) : std::string(named), at);
            if (link.empty()) out += "<span class=\"ref missing\">" + htmlEscaped(u) + "</span>";
            else out += "<a class=\"ref\" href=\"" + htmlEscaped(link) + "\">" + htmlEscaped(u) + "</a>";
        }
        shown += '\n';
    }

    bool writePage(Page& page, FullText& fullText) {
        const std::size_t at = static_cast<std::size_t>(&page - pages_.data());
        std::string out = head(page.path + " — " + page.libraryName) + "<body>\n" +
                          headerBar(page.libraryName + " · " + page.path) + "<main>\n<h1>" +
                          htmlEscaped(page.path) + "</h1>\n";
        // In the order the source holds them.
        std::sort(page.ordinals.begin(), page.ordinals.end(), [&](std::uint32_t a, std::uint32_t b) {
            return entries_[a]->position < entries_[b]->position;
        });
        if (!page.library) return directory_.put(page.file, out + "</main>\n</body></html>\n");
        ManagedFile* file = page.library ? openExisting(page.sourceDos.c_str(), OpenReadOnly | OpenText | OpenRegular, PermRead)
                                         : nullptr;
        if (!file) run_.error(run_.shown(page.sourcePath), VxRun::text("не открывается"_866));
        std::unique_ptr<TextFile> stream(file ? new TextFile(file) : nullptr);
        const bool utf8 = stream && isUtf8Source(*stream);
        SourceTexts places;
        std::string shown;
        for (std::uint32_t ordinal : page.ordinals) {
            const KeywordEntry& entry = *entries_[ordinal];
            long line = 0, column = 0;
            places.place(page.sourcePath, entry.position, entry.text, page.library->header.spec.KeyWordON, line, column);
            const std::string id = anchorId(names_[ordinal]);
            out += "<section class=\"kw\" id=\"" + id + "\"><h2><a class=\"self\" href=\"#" + id + "\">" +
                   htmlEscaped(names_[ordinal]) + "</a> <a class=\"src\" href=\"" +
                   htmlEscaped(sourceLink(options_.sourceUrl, page.path, page.sourcePath, line)) + "\">" +
                   htmlEscaped(page.path + ":" + std::to_string(line)) + "</a></h2>\n<pre>";
            if (stream) {
                DescriptionCapture capture(run_);
                readDescriptionAt(*page.library, *stream, utf8, page.sourceDos.c_str(), entry, capture, false);
                static_cast<void>(page.library->takeStatus());  // said where it failed; the next read starts clean
                shown.clear();
                for (std::size_t i = 0; i < capture.lines.size(); ++i) {
                    if (i) out += '\n';
                    const std::string& own = capture.sourceForms[i];
                    if (own.empty()) appendLine(out, capture.lines[i], false, at, shown);
                    else appendLine(out, cp866::terminalForm(own), true, at, shown);
                }
                fullText.add(shown, ordinal);
            }
            out += "</pre></section>\n";
        }
        out += "</main>\n</body></html>\n";
        return directory_.put(page.file, out);
    }

    // VX_INDEX: the keywords in the index order, the page of each, the pages and the groups.
    std::string keywordsScript() const {
        std::string out = "window.VX_INDEX={names:[";
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, names_[i]);
        }
        out += "],pages:[";
        for (std::size_t i = 0; i < pageOfEntry_.size(); ++i) {
            if (i) out += ',';
            out += std::to_string(pageOfEntry_[i]);
        }
        out += "],files:[";
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, pages_[i].file);
        }
        out += "],labels:[";
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, pages_[i].path);
        }
        out += "],groups:[";
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            if (g) out += ',';
            out += '[';
            appendJsString(out, groups_[g].label);
            out += ',' + std::to_string(groups_[g].first) + ',';
            appendJsString(out, groups_[g].file);
            out += ']';
        }
        return out + "]};\n";
    }

    std::string lettersBar() const {
        std::string out = "<nav class=\"letters\">";
        for (std::size_t g = 0; g < groups_.size(); ++g)
            out += "<a href=\"" + groups_[g].file + "\" data-group=\"" + std::to_string(g) + "\">" +
                   htmlEscaped(groups_[g].label) + "</a>";
        return out + "</nav>\n";
    }

    std::string summary() const {
        std::string libraries;
        for (std::uint16_t i = 0; i < run_.libraryCount(); ++i)
            libraries += (i ? ", " : "") + fs::path(run_.absolute(run_.shownLibrary(run_.library(i)))).filename().string();
        return "<p class=\"summary\">" + std::to_string(names_.size()) + " " + htmlEscaped(labels_.keywords) + " · " +
               htmlEscaped(libraries) + "</p>\n";
    }

    std::string indexPage() const {
        return head(labels_.index) + "<body class=\"index\">\n<header><a class=\"home\" href=\"index.html\">" +
               htmlEscaped(labels_.index) + "</a><span class=\"search\"><input id=\"q\" type=\"search\" placeholder=\"" +
               htmlEscaped(labels_.search) + "\" autocomplete=\"off\" spellcheck=\"false\" autofocus>" +
               "<label><input id=\"ft\" type=\"checkbox\"> " + htmlEscaped(labels_.fullText) +
               "</label><span id=\"count\"></span></span></header>\n<main>\n" + summary() +
               "<noscript><p>" + htmlEscaped(labels_.needsScripts) + "</p></noscript>\n" + lettersBar() +
               "<div id=\"list\" class=\"list\" data-nothing=\"" + htmlEscaped(labels_.nothing) + "\"></div>\n" +
               "</main>\n<script src=\"" + keywordsFile + "\"></script>\n<script src=\"" + scriptFile +
               "\"></script>\n</body></html>\n";
    }

    // The keywords of one group as a page of their own: the index read without scripts.
    std::string groupPage(std::size_t g) const {
        const std::uint32_t from = groups_[g].first;
        const std::uint32_t to = g + 1 < groups_.size() ? groups_[g + 1].first : static_cast<std::uint32_t>(names_.size());
        std::string out = head(labels_.index + " · " + groups_[g].label) + "<body>\n" + headerBar(groups_[g].label) +
                          "<main>\n" + lettersBar() + "<h1>" + htmlEscaped(groups_[g].label) + "</h1>\n<ul class=\"keywords\">\n";
        for (std::uint32_t i = from; i < to; ++i) {
            const Page& page = pages_[pageOfEntry_[i]];
            out += "<li><a href=\"" + page.file + "#" + anchorId(names_[i]) + "\">" + htmlEscaped(names_[i]) +
                   "</a> <span class=\"where\">" + htmlEscaped(page.path) + "</span></li>\n";
        }
        return out + "</ul>\n</main>\n</body></html>\n";
    }

    VxRun& run_;
    const SiteOptions& options_;
    SiteDirectory directory_;
    Labels labels_;
    std::vector<Page> pages_;
    std::vector<Group> groups_;
    std::vector<const KeywordEntry*> entries_;      // by ordinal: the index order
    std::vector<std::uint32_t> pageOfEntry_;         // by ordinal
    std::vector<std::string> names_;                 // by ordinal, UTF-8 with control glyphs
    std::unordered_map<const KeywordEntry*, std::uint32_t> ordinalOf_;
    mutable Markup markup_;
};

}  // namespace

std::string htmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string anchorId(std::string_view utf8Keyword) {
    std::string out = "k-";
    for (unsigned char c : utf8Keyword) {
        if (c >= 0x80 || std::isalnum(c) || c == '_' || c == '-') out += static_cast<char>(c);
        else out += "." + hex2(c);
    }
    return out;
}

std::string sourcePathInLibrary(const std::string& libraryHostPath, const std::string& sourceHostPath) {
    const fs::path directory = fs::path(libraryHostPath).parent_path().lexically_normal();
    const fs::path source = fs::path(sourceHostPath).lexically_normal();
    const fs::path relative = source.lexically_relative(directory);
    if (libraryHostPath.empty() || relative.empty() || *relative.begin() == "..") return source.string();
    return relative.string();
}

std::string sourceLink(const std::string& pattern, const std::string& path, const std::string& absolutePath, long line) {
    auto encoded = [](const std::string& p) {
        std::string out;
        for (unsigned char c : p) {
            if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
            else if (std::strchr("/-._~", c) && c) out += static_cast<char>(c);
            else out += "%" + hex2(c);
        }
        return out;
    };
    if (pattern.empty()) return "file://" + encoded(absolutePath);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 6, "{path}") == 0) {
            out += encoded(path);
            i += 6;
        } else if (pattern.compare(i, 6, "{line}") == 0) {
            out += std::to_string(line);
            i += 6;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

int writeSite(VxRun& run, const SiteOptions& options) { return Site(run, options).write(); }
