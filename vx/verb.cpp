// The register of verbs and the nearest words to one that was not found.
#include "vx/verb.h"

#include <algorithm>
#include <cctype>

#include "platform/text/cp866.h"
#include "vx/run.h"

namespace {

// The map lives inside the function so that it is built on first call: registrations made by
// static objects of other files find it ready, whatever order those files start in.
std::map<std::string, Verb>& verbRegister() {
    static std::map<std::string, Verb> verbs;
    return verbs;
}

unsigned char folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Latin and Cyrillic (CP866) letters in either case, as the index order folds them.
    if (u >= 'a' && u <= 'z') return static_cast<unsigned char>(u - 32);
    // CP866 keeps its small Cyrillic letters in two runs at different distances from the capitals:
    // 0xA0 becomes 0x80, but 0xE0 becomes 0x90.
    if (u >= 0xA0 && u <= 0xAF) return static_cast<unsigned char>(u - 0x20);
    if (u >= 0xE0 && u <= 0xEF) return static_cast<unsigned char>(u - 0x50);
    return u;
}

bool beginsFolded(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (folded(text[i]) != folded(prefix[i])) return false;
    return true;
}

// Edits (insert, delete, replace, swap of two neighbours; letters compared without their
// case) that make a into b; above limit the count stops early.
// d is the caller's room for the table, kept from one call to the next.
std::size_t distance(const std::string& a, const std::string& b, std::size_t limit, std::vector<std::size_t>& d) {
    // Each insert or delete changes the length by one, so the difference in length is the least
    // number of edits possible.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    const std::size_t width = b.size() + 1;
    // The table only grows. Cells left by an earlier pair do no harm, since each cell is written
    // in this call before it is read.
    if (d.size() < (a.size() + 1) * width) d.resize((a.size() + 1) * width);
    for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        d[i * width] = i;
        std::size_t best = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            std::size_t v = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                                      d[(i - 1) * width + j - 1] + change});
            // Two crossed neighbours cost one edit, not two: for "gerp" and "grep" at i = 3, j = 3
            // the cell takes d[1][1] + 1 = 1.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                v = std::min(v, d[(i - 2) * width + j - 2] + 1);
            d[i * width + j] = v;
            best = std::min(best, v);
        }
        // Later rows cannot fall below this row's least value. A swap reaches back over a row, but
        // its result is never less than the cell diagonally between, which a plain replace already
        // bounds.
        if (best > limit) return limit + 1;
    }
    return d[a.size() * width + b.size()];
}

}  // namespace

// An option given without a value has an empty list, so has() can be true while this returns the
// fallback.
std::string Invocation::value(const std::string& name, const std::string& fallback) const {
    auto found = options.find(name);
    return found == options.end() || found->second.empty() ? fallback : found->second.back();
}

VerbRegistration::VerbRegistration(Verb verb) {
    const std::string name = verb.name;
    // emplace keeps the first verb of a name; a later one with the same name is dropped silently.
    verbRegister().emplace(name, std::move(verb));
}

const std::map<std::string, Verb>& registeredVerbs() { return verbRegister(); }

const Verb* findVerb(const std::string& name) {
    auto found = verbRegister().find(name);
    return found == verbRegister().end() ? nullptr : &found->second;
}

std::vector<std::string> nearestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      std::size_t limit) {
    struct Near {
        std::size_t rank;
        std::size_t order;
    };
    // A third of the word, at least one and at most three edits.
    const std::size_t most = std::clamp<std::size_t>(word.size() / 3, 1, 3);
    std::vector<Near> near;
    std::vector<std::size_t> table;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& c = candidates[i];
        if (c == word) continue;
        // One-letter candidates are barred from the second test, or each would match every word
        // starting with that letter. They can still come in by distance.
        if (!word.empty() && (beginsFolded(c, word) || (c.size() > 1 && beginsFolded(word, c)))) {
            near.push_back({0, i});
            continue;
        }
        const std::size_t d = distance(word, c, most, table);
        // Rank 0 is left to the prefix matches: a distance of 0 means equal but for case, which
        // the test above has already taken.
        if (d <= most) near.push_back({d, i});
    }
    std::stable_sort(near.begin(), near.end(), [&](const Near& a, const Near& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        // Among those a word begins, the shortest first.
        if (a.rank == 0 && candidates[a.order].size() != candidates[b.order].size())
            return candidates[a.order].size() < candidates[b.order].size();
        return a.order < b.order;
    });
    std::vector<std::string> out;
    for (const Near& n : near) {
        if (out.size() >= limit) break;
        // Repeated candidates are dropped after sorting and do not count towards limit.
        if (std::find(out.begin(), out.end(), candidates[n.order]) == out.end()) out.push_back(candidates[n.order]);
    }
    return out;
}

std::string verbHelp(const Verb& verb) {
    // The common options are added here for every verb, so its own usage need not list them.
    return VxRun::lines(verb.usage) + VxRun::lines(
                                          {"",
     "Общие параметры:"_866,
     "  -L, --library СПРАВОЧНИК  справочник (можно несколько раз)"_866,
     "      --list ФАЙЛ           справочники, названные в файле, по одному в строке"_866,
     "      --json                результат одним документом JSON"_866,
     "      --color[=КОГДА]       цвет: auto (на терминале), always, never"_866,
     "      --no-pager            не передавать вывод в $PAGER"_866,
     "  -h, --help                эта справка"_866});
}
