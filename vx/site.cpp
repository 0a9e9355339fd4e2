// The site of vx html: its pages made from the loaded libraries, written through the site's
// directory (vx/sitedir.h), the script and style of vx/siteassets.cpp beside them.
#include "vx/site.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/charset.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "engine/description.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/markup.h"
#include "platform/files/hostfile.h"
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

void appendEscaped(std::string& out, std::string_view utf8) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char* entity = nullptr;
        switch (utf8[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        default: continue;
        }
        out.append(utf8.substr(from, i - from));
        out += entity;
        from = i + 1;
    }
    out.append(utf8.substr(from));
}

// CP866 text as the pages show it: UTF-8, each control character but the tab as its glyph.
void appendShown(std::string& out, std::string_view cp866Text) {
    for (unsigned char c : cp866Text) {
        if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F) {
            out += cp866::toUtf8(cp866Text);
            return;
        }
    }
    out.append(cp866Text);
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

struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Word -> the keywords (ordinals in the index) whose descriptions hold it.
class FullText {
public:
    void add(std::string_view utf8, std::uint32_t ordinal) {
        // The description's own words first, each once: most words of a text come again.
        folded_.clear();
        spans_.clear();
        std::size_t from = 0, characters = 0;
        auto end = [&] {
            if (characters >= 2) spans_.emplace_back(from, folded_.size() - from);
            else folded_.resize(from);
            from = folded_.size();
            characters = 0;
        };
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                ++i;
                if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_') {
                    folded_ += static_cast<char>(b);
                    ++characters;
                } else if (b >= 'A' && b <= 'Z') {
                    folded_ += static_cast<char>(b + 32);
                    ++characters;
                } else if (characters) {
                    end();
                }
                continue;
            }
            const char32_t c = cp866::decodeUtf8(utf8.data(), utf8.size(), i);
            if (wordCharacter(c)) {
                appendUtf8(folded_, folded(c));
                ++characters;
            } else if (characters) {
                end();
            }
        }
        if (characters) end();
        words_.reserve(words_.size() + spans_.size());
        views_.clear();
        for (const auto& [at, size] : spans_) views_.push_back(std::string_view(folded_).substr(at, size));
        std::sort(views_.begin(), views_.end());
        views_.erase(std::unique(views_.begin(), views_.end()), views_.end());
        for (std::string_view word : views_) {
            auto found = words_.find(word);
            if (found == words_.end()) found = words_.emplace(std::string(word), std::vector<std::uint32_t>()).first;
            found->second.push_back(ordinal);
        }
    }

    // The words of another part of the site join these.
    void merge(FullText&& other) {
        for (auto& [word, list] : other.words_) {
            std::vector<std::uint32_t>& mine = words_[word];
            if (mine.empty()) mine.swap(list);
            else mine.insert(mine.end(), list.begin(), list.end());
        }
        other.words_.clear();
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
            const std::vector<std::uint32_t> list = ascending(words_.at(*order[i]));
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
    // A word's keywords in ascending order: a long list through a bitmap of the keywords,
    // where a common word of a large site takes one pass instead of a sort.
    static std::vector<std::uint32_t> ascending(const std::vector<std::uint32_t>& list) {
        if (list.size() < 4096) {
            std::vector<std::uint32_t> sorted = list;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }
        const std::uint32_t most = *std::max_element(list.begin(), list.end());
        std::vector<std::uint64_t> bits(most / 64 + 1);
        for (std::uint32_t k : list) bits[k / 64] |= std::uint64_t{1} << (k % 64);
        std::vector<std::uint32_t> sorted;
        sorted.reserve(list.size());
        for (std::size_t w = 0; w < bits.size(); ++w)
            for (std::uint64_t b = bits[w]; b; b &= b - 1)
                sorted.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(b))));
        return sorted;
    }

    std::unordered_map<std::string, std::vector<std::uint32_t>, WordHash, std::equal_to<>> words_;
    std::string folded_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    std::vector<std::string_view> views_;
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
        // The descriptions are read here, one source after the other (the engine's files are
        // this thread's); their pages are made and written by the workers meanwhile.
        const unsigned count = std::max(1u, std::min(usableProcessors(), 8u));
        std::vector<Worker> workers(count);
        std::vector<std::thread> threads;
        for (Worker& worker : workers) threads.emplace_back([this, &worker] { work(worker); });
        for (Page& page : pages_) {
            Work read = readPage(page);
            std::unique_lock<std::mutex> lock(queueLock_);
            queueRoom_.wait(lock, [&] { return queue_.size() < 2 * workers.size(); });
            queue_.push_back(std::move(read));
            queueFilled_.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            queueEnded_ = true;
        }
        queueFilled_.notify_all();
        for (std::thread& t : threads) t.join();
        FullText fullText;
        for (Worker& worker : workers) fullText.merge(std::move(worker.fullText));
        directory_.put(styleFile, siteStyle);
        directory_.put(scriptFile, siteScript);
        directory_.put(keywordsFile, keywordsScript());
        directory_.put(fullTextFile, fullText.script());
        for (std::size_t g = 0; g < groups_.size(); ++g) directory_.put(groups_[g].file, groupPage(g));
        directory_.put("index.html", indexPage());
        return directory_.finish() ? statusDone : statusError;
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

    // The descriptions of a page as read from its source, all their lines in one buffer: a
    // line is CP866, or the source's own UTF-8 where it came with the line.
    struct Line {
        std::uint32_t from, size;
        bool utf8;
    };
    struct Described {
        std::uint32_t ordinal;
        std::size_t firstLine, lines;
    };
    struct Work {
        std::size_t page;
        std::vector<Described> descriptions;
        std::string text;
        std::vector<Line> lines;
    };
    // Takes a description's lines into its page's work; the reports go to the library's sink.
    class Capture : public MessageSink {
    public:
        explicit Capture(Work& work) : work_(work) {}
        int putLine(const char* text) override { return put(text, false); }
        int putSourceLine(const char* text, const char* sourceForm) override {
            return *sourceForm ? put(sourceForm, true) : put(text, false);
        }
        int putEntry(const KeywordEntry&) override { return 1; }
        int show() override { return 1; }

    private:
        int put(const char* text, bool utf8) {
            const std::size_t size = std::strlen(text);
            work_.lines.push_back({static_cast<std::uint32_t>(work_.text.size()), static_cast<std::uint32_t>(size), utf8});
            work_.text.append(text, size);
            return 1;
        }
        Work& work_;
    };
    // What each worker keeps of its own.
    struct Worker {
        FullText fullText;
        Markup markup;
        std::string shown;
    };

    Work readPage(Page& page) {
        Work read{static_cast<std::size_t>(&page - pages_.data()), {}, {}, {}};
        // In the order the source holds them.
        std::sort(page.ordinals.begin(), page.ordinals.end(), [&](std::uint32_t a, std::uint32_t b) {
            return entries_[a]->position < entries_[b]->position;
        });
        if (!page.library) return read;
        ManagedFile* file = openExisting(page.sourceDos.c_str(), OpenReadOnly | OpenText | OpenRegular, PermRead);
        if (!file) run_.error(run_.shown(page.sourcePath), VxRun::text("не открывается"_866));
        std::unique_ptr<TextFile> stream(file ? new TextFile(file) : nullptr);
        const bool utf8 = stream && isUtf8Source(*stream);
        for (std::uint32_t ordinal : page.ordinals) {
            const KeywordEntry& entry = *entries_[ordinal];
            Described d{ordinal, read.lines.size(), 0};
            if (stream) {
                Capture capture(read);
                readDescriptionAt(*page.library, *stream, utf8, page.sourceDos.c_str(), entry, capture, false);
                // Said where it failed; the next description is read afresh.
                static_cast<void>(page.library->takeStatus());
            }
            d.lines = read.lines.size() - d.firstLine;
            read.descriptions.push_back(d);
        }
        return read;
    }

    void work(Worker& worker) {
        for (;;) {
            Work next;
            {
                std::unique_lock<std::mutex> lock(queueLock_);
                queueFilled_.wait(lock, [&] { return !queue_.empty() || queueEnded_; });
                if (queue_.empty()) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            queueRoom_.notify_one();
            directory_.put(pages_[next.page].file, pageText(next, worker));
        }
    }

    // One line of a description, shown as the viewer shows it: marks and reference parts
    // hidden, a closed mark a link to the keyword it names. text is CP866, or the source's own
    // UTF-8 when utf8; the line's text shown is added to worker.shown for the full text.
    void appendLine(std::string& out, std::string_view text, bool utf8, std::size_t at, Worker& worker) const {
        Markup& markup = worker.markup;
        parseMarkup(text, MarkChars{}, MarkReading::shown, markup);
        for (const MarkSpan& span : markup.spans) {
            if (!markup.isShown(span)) continue;
            const std::string_view piece = text.substr(span.from, span.to - span.from);
            const std::size_t from = worker.shown.size();
            if (utf8) worker.shown.append(piece);
            else appendShown(worker.shown, piece);
            const std::string_view u = std::string_view(worker.shown).substr(from);
            if (span.mark == noIndex || !markup.marks[span.mark].closed) {
                appendEscaped(out, u);
                continue;
            }
            const Mark& mark = markup.marks[span.mark];
            const std::string_view named = mark.hasTarget() ? markup.target(mark) : markup.keyword(mark);
            const std::string link = referenceLink(utf8 ? cp866::fromUtf8Text(named) : std::string(named), at);
            if (link.empty()) {
                out += "<span class=\"ref missing\">";
                appendEscaped(out, u);
                out += "</span>";
            } else {
                out += "<a class=\"ref\" href=\"";
                appendEscaped(out, link);
                out += "\">";
                appendEscaped(out, u);
                out += "</a>";
            }
        }
        worker.shown += '\n';
    }

    std::string pageText(const Work& work, Worker& worker) const {
        const Page& page = pages_[work.page];
        std::string out = head(page.path + " — " + page.libraryName) + "<body>\n" +
                          headerBar(page.libraryName + " · " + page.path) + "<main>\n<h1>" +
                          htmlEscaped(page.path) + "</h1>\n";
        // The line of each declaration, read here, beside the others.
        SourceTexts places(true);
        for (const Described& d : work.descriptions) {
            const KeywordEntry& entry = *entries_[d.ordinal];
            long line = 0, column = 0;
            places.place(page.sourcePath, entry.position, entry.text, page.library->header.spec.KeyWordON, line, column);
            const std::string id = anchorId(names_[d.ordinal]);
            out += "<section class=\"kw\" id=\"" + id + "\"><h2><a class=\"self\" href=\"#" + id + "\">";
            appendEscaped(out, names_[d.ordinal]);
            out += "</a> <a class=\"src\" href=\"";
            appendEscaped(out, sourceLink(options_.sourceUrl, page.path, page.sourcePath, line));
            out += "\">";
            appendEscaped(out, page.path + ":" + std::to_string(line));
            out += "</a></h2>\n<pre>";
            worker.shown.clear();
            for (std::size_t i = 0; i < d.lines; ++i) {
                if (i) out += '\n';
                const Line& line = work.lines[d.firstLine + i];
                const std::string_view text = std::string_view(work.text).substr(line.from, line.size);
                if (!line.utf8) appendLine(out, text, false, work.page, worker);
                else appendLine(out, cp866::terminalForm(text), true, work.page, worker);
            }
            worker.fullText.add(worker.shown, d.ordinal);
            out += "</pre></section>\n";
        }
        return out + "</main>\n</body></html>\n";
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
    std::mutex queueLock_;
    std::condition_variable queueFilled_, queueRoom_;
    std::deque<Work> queue_;  // pages read, to be made and written
    bool queueEnded_ = false;
};

}  // namespace

std::string htmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    appendEscaped(out, utf8);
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
