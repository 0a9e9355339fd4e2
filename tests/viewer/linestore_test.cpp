// The pane's line store against a plain vector of lines: the same lines after any mix of
// edits, runs of a source among own records, and lines of a source that stay readable.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/text/cp866.h"
#include "viewer/linestore.h"

namespace {

// Lines "<tag>:<i>", made when read; counts the reads.
class NumberedLines : public LineSource {
public:
    NumberedLines(std::string tag, std::uint32_t n) : tag_(std::move(tag)), n_(n) {}
    std::uint32_t count() const override { return n_; }
    void line(std::uint32_t i, std::string& out) const override {
        ++reads;
        out = tag_ + ":" + std::to_string(i);
    }
    mutable int reads = 0;

private:
    std::string tag_;
    std::uint32_t n_;
};

LineRecord record(const std::string& text) {
    LineRecord r;
    r.text.reset(new char[text.size() + 1]);
    std::memcpy(r.text.get(), text.c_str(), text.size() + 1);
    r.length = static_cast<std::uint32_t>(text.size());
    return r;
}

std::vector<std::string> linesOf(const LineStore& store) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < store.size(); ++i) out.emplace_back(store[i].chars(), store[i].length);
    return out;
}

TEST(LineStore, EditsGiveTheLinesAVectorWouldHold) {
    std::mt19937 random(7);
    LineStore store;
    std::vector<std::string> model;
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % (n + 1)); };
    for (int step = 0; step < 600; ++step) {
        const std::uint32_t n = store.size();
        const std::string text = "e" + std::to_string(step);
        switch (random() % 7) {
        case 0: {  // a source's run anywhere
            const std::uint32_t at = pick(n), count = 1 + static_cast<std::uint32_t>(random() % 20);
            const std::string tag = "s" + std::to_string(step);
            auto source = std::make_shared<NumberedLines>(tag, count);
            store.insert(at, source);
            for (std::uint32_t i = 0; i < count; ++i)
                model.insert(model.begin() + at + i, tag + ":" + std::to_string(i));
            break;
        }
        case 1:
            if (n) {
                const std::uint32_t at = pick(n - 1);
                store.set(at, record(text));
                model[at] = text;
            }
            break;
        case 2: {
            const std::uint32_t at = pick(n);
            store.insert(at, record(text));
            model.insert(model.begin() + at, text);
            break;
        }
        case 3: {
            const std::uint32_t at = pick(n);
            std::vector<LineRecord> recs;
            recs.push_back(record(text + "a"));
            recs.push_back(record(text + "b"));
            store.insert(at, std::move(recs));
            model.insert(model.begin() + at, {text + "a", text + "b"});
            break;
        }
        case 4:
            if (n) {
                const std::uint32_t from = pick(n - 1), to = from + pick(std::min<std::uint32_t>(n - from, 5));
                store.erase(from, to);
                model.erase(model.begin() + from, model.begin() + to);
            }
            break;
        case 5:
            if (n) store.makeOwn(pick(n - 1));
            break;
        default:
            store.push_back(record(text));
            model.push_back(text);
            break;
        }
        ASSERT_EQ(linesOf(store), model) << "after step " << step;
        // A run tells which of its source's lines stands at each of its places.
        for (std::uint32_t i = 0; i < store.size(); ++i)
            if (const auto run = store.runAt(i)) {
                ASSERT_LE(run->start, i + 1);
                ASSERT_LT(i + 1, run->start + run->count);
                std::string line;
                run->source->line(run->first + (i + 1 - run->start), line);
                ASSERT_EQ(line, model[i]);
            }
    }
}

TEST(LineStore, ALineOfASourceIsMadeOnceWhileReadAgainAndStaysForTheNextReads) {
    LineStore store;
    auto source = std::make_shared<NumberedLines>("x", 1000);
    store.push_back(record("own"));
    store.insert(1, source);
    const auto run = store.runAt(500);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->start, 2u);
    EXPECT_EQ(run->first, 0u);
    EXPECT_EQ(run->count, 1000u);
    EXPECT_FALSE(store.runAt(0).has_value());

    const LineRecord& kept = store[10];
    EXPECT_STREQ(kept.chars(), "x:9");
    EXPECT_EQ(source->reads, 1);
    for (std::uint32_t i = 0; i < LineStore::recentLines - 1; ++i) store[100 + i];
    EXPECT_STREQ(kept.chars(), "x:9");
    store[10];
    EXPECT_EQ(source->reads, LineStore::recentLines);  // line 10 was still among the recent ones
    // The 1,001 lines are all there without any but the ones read having been made.
    EXPECT_EQ(store.size(), 1001u);
    EXPECT_STREQ(store[1000].chars(), "x:999");
}

}  // namespace

namespace {

LineRecord recordOf(const std::string& text, std::shared_ptr<const OwnCharacters> own) {
    LineRecord rec;
    rec.text.reset(new char[text.size() + 1]);
    std::memcpy(rec.text.get(), text.c_str(), text.size() + 1);
    rec.length = static_cast<std::uint32_t>(text.size());
    rec.own = std::move(own);
    return rec;
}

// The shown characters as UTF-8, "." for each byte shown as itself.
std::string shownOf(const LineRecord& rec) {
    std::u32string shown;
    shownCharacters(rec, shown);
    std::string out;
    for (std::uint32_t i = 0; i < rec.length; ++i) {
        if (shown.empty() || !shown[i]) out += '.';
        else cp866::appendUtf8(out, shown[i]);
    }
    return out;
}

}  // namespace

// A line of a UTF-8 source keeps its own characters where its form is one byte (not for a
// wide character's substitute, "…" as "...", an accent that went), in the parts that stand
// as they entered after an edit or a copy; the clipboard gets the source's own bytes.
TEST(OwnCharacters, ShownWhereTheLineStandsAsItEnteredAndCopiedAsTheSourceHasThem) {
    const std::string source = "é «ß» 漢…e\u0301€";
    const std::string form = "? \"?\" ?...e?";
    const auto own = makeOwnCharacters(form, source);
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {form, "é.«ß»......€"},
        {"\"?\"", "«ß»"},                 // a piece copied out of it
        {"? \"?\" X?...e?", "é.«ß».......€"},  // a character typed in the middle: it alone is plain
        {"? \"?", "é.«ß"},                // cut at its end
        {"Z", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(shownOf(recordOf(c.text, own)), c.shown) << c.text;
    const LineRecord line = recordOf(form, own);
    EXPECT_EQ(ownText(line, 2, 5), "«ß»");
    EXPECT_EQ(ownText(line, 0, line.length), source);
    EXPECT_EQ(ownText(recordOf("? \"?\" X?...e?", own), 0, 6), "é «ß» ");
    const auto part = ownPart(line, 2, 5);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(ownText(recordOf("\"?\"", part), 0, 3), "«ß»");
    EXPECT_EQ(ownPart(recordOf("ab", nullptr), 0, 2), nullptr);
    // A line put together by a join or a paste: each piece keeps its characters.
    const LineRecord plain = recordOf("ab", nullptr);
    const auto joined = joinedOwn({{&plain, 0, 2}, {nullptr, 0, 1}, {&line, 2, 5}});
    ASSERT_NE(joined, nullptr);
    const LineRecord made = recordOf("ab \"?\"", joined);
    EXPECT_EQ(shownOf(made), "...«ß»");
    EXPECT_EQ(ownText(made, 0, made.length), "ab «ß»");
    EXPECT_EQ(joinedOwn({{&plain, 0, 2}, {nullptr, 0, 3}}), nullptr);
}
