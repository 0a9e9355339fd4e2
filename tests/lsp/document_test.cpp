// Positions in the client's units and the changes of open documents.
#include <gtest/gtest.h>

#include "lsp/document.h"
#include "lsp/uri.h"

namespace {

// "ж" is two UTF-8 bytes and one UTF-16 unit; "😀" four bytes and two units (a pair).
const std::string text = "ab\r\nжx😀y\nlast";

TEST(Positions, OffsetsInEachEncoding) {
    struct Case {
        PositionEncoding encoding;
        long line, character;
        std::size_t offset;
    } cases[] = {
        {PositionEncoding::utf16, 0, 1, 1},
        {PositionEncoding::utf16, 0, 9, 2},   // past the end of the line: before its CR LF
        {PositionEncoding::utf16, 1, 1, 6},   // after ж
        {PositionEncoding::utf16, 1, 2, 7},   // after x
        {PositionEncoding::utf16, 1, 3, 7},   // inside the pair: its start
        {PositionEncoding::utf16, 1, 4, 11},  // after the emoji
        {PositionEncoding::utf8, 1, 2, 6},
        {PositionEncoding::utf8, 1, 7, 11},
        {PositionEncoding::utf32, 1, 3, 11},
        {PositionEncoding::utf16, 2, 2, 15},
        {PositionEncoding::utf16, 7, 0, text.size()},  // past the last line
    };
    for (const auto& c : cases)
        EXPECT_EQ(offsetAt(text, {c.line, c.character}, c.encoding), c.offset)
            << encodingName(c.encoding) << " " << c.line << ":" << c.character;
    EXPECT_EQ(unitsOf("жx😀", PositionEncoding::utf16), 4);
    EXPECT_EQ(unitsOf("жx😀", PositionEncoding::utf8), 7);
    EXPECT_EQ(unitsOf("жx😀", PositionEncoding::utf32), 3);
}

TEST(Positions, LineAroundAnOffset) {
    std::size_t start = 99;
    EXPECT_EQ(lineAround(text, 1, start), "ab");
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(lineAround(text, 4, start), "жx😀y");
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(lineAround(text, text.size(), start), "last");
    EXPECT_EQ(lineAround("", 0, start), "");
}

TEST(Documents, FullAndIncrementalChanges) {
    Documents docs;
    docs.open("u", "one\ntwo\n", 1);
    EXPECT_TRUE(docs.edit("u", {1, 0}, {1, 3}, "три", PositionEncoding::utf16));
    EXPECT_EQ(docs.find("u")->text, "one\nтри\n");
    // The end before the start: the same range.
    EXPECT_TRUE(docs.edit("u", {1, 3}, {1, 1}, "", PositionEncoding::utf16));
    EXPECT_EQ(docs.find("u")->text, "one\nт\n");
    EXPECT_TRUE(docs.edit("u", {0, 3}, {1, 0}, " ", PositionEncoding::utf8));
    EXPECT_EQ(docs.find("u")->text, "one т\n");
    EXPECT_TRUE(docs.replace("u", "new", 5));
    EXPECT_EQ(docs.find("u")->text, "new");
    EXPECT_EQ(docs.find("u")->version, 5);
    docs.close("u");
    EXPECT_EQ(docs.find("u"), nullptr);
    EXPECT_FALSE(docs.edit("u", {0, 0}, {0, 0}, "x", PositionEncoding::utf16));
}

TEST(Uris, FileUrisAndPaths) {
    EXPECT_EQ(pathOfUri("file:///tmp/a%20b/%D0%B6.c"), "/tmp/a b/ж.c");
    EXPECT_EQ(pathOfUri("file://localhost/x"), "/x");
    EXPECT_EQ(pathOfUri("untitled:Untitled-1"), "");
    EXPECT_EQ(uriOfPath("/tmp/a b/ж.c"), "file:///tmp/a%20b/%D0%B6.c");
    EXPECT_EQ(pathOfUri(uriOfPath("/x/100%/#?")), "/x/100%/#?");
}

}  // namespace
