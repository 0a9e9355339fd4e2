// --json: every verb's result as one JSON document, read back here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vx/vx_support.h"

namespace {

using nlohmann::json;
using vxtest::VxProject;
using vxtest::VxRan;

// Stderr is checked first, for a message of vx's own would otherwise go unseen beside a good
// document. Text that is not JSON makes json::parse throw, which fails the test. The exit status
// is left to the caller.
json parsed(const VxRan& r) {
    EXPECT_EQ(r.err.find("vx:"), std::string::npos) << r.err;
    return json::parse(r.out);
}

TEST(Json, ShowGivesPlaceDescriptionAndReferences) {
    VxProject p;
    p.makeProject();
    // Two of the three words are keywords and "ring" is not, so the status is 1, yet the whole
    // document still comes on stdout. Run from sub, ring.c and the library lie above and are given
    // by full path, while sub/cyr.c is plain cyr.c.
    VxRan r = p.run({"--json", "ring_init", "копия", "ring"}, {}, "sub");
    EXPECT_EQ(r.status, 1);
    json d = json::parse(r.out);
    // This has to stop the test: indexing past the end of a non-const json array adds nulls
    // instead of failing.
    ASSERT_EQ(d["keywords"].size(), 2u);
    const json& ring = d["keywords"][0];
    EXPECT_EQ(ring["keyword"], "ring_init");
    EXPECT_EQ(ring["library"], p.work().string() + "/ref.qz");
    EXPECT_EQ(ring["source"], p.work().string() + "/ring.c");
    EXPECT_EQ(ring["line"], 1);
    EXPECT_EQ(ring["column"], 10);
    EXPECT_EQ(ring["description"], json({"/* ", "   void ring_init(struct ring *r);", "",
                                         "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.", "   "}));
    // A reference is listed by its target, so "@the free@$ring_free$" gives ring_free and not the
    // words shown for it.
    EXPECT_EQ(ring["references"], json({"ring_put", "ring_free"}));
    const json& copy = d["keywords"][1];
    EXPECT_EQ(copy["keyword"], "копия");
    EXPECT_EQ(copy["source"], "cyr.c");
    EXPECT_EQ(copy["column"], 9);
    EXPECT_EQ(copy["description"][1], "; Копирует «строку» — целиком.");
    // The nearest words are not in index order: ring_put is four letters longer than "ring", the
    // other two five.
    EXPECT_EQ(d["missing"], json::parse(R"([{"word": "ring", "nearest": ["ring_put", "ring_free", "ring_init"]}])"));
}

TEST(Json, IndexInfoSourcesCheckAndAt) {
    VxProject p;
    p.makeProject();
    json index = parsed(p.run({"index", "--json", "ring_p"}));
    EXPECT_EQ(index, json::parse(R"({"keywords": [{"keyword": "ring_put", "library": "ref.qz", "source": "ring.c",
                                                   "line": 7, "column": 10}]})"));
    json info = parsed(p.run({"info", "--json"}));
    EXPECT_EQ(info, json::parse(R"({"libraries": [{"library": "ref.qz", "comment": "No comment", "mark": "<!--",
                                                   "keywordOn": "~", "keywordOff": "#", "keywords": 4, "sources": 2}]})"));
    json sources = parsed(p.run({"--json", "sources"}));
    EXPECT_EQ(sources, json::parse(R"({"sources": [{"library": "ref.qz", "source": "ring.c"},
                                                   {"library": "ref.qz", "source": "sub/cyr.c"}]})"));
    // Added only now, so that the counts above stay at 4 keywords and 2 sources. Columns count
    // from 1: in "; see @nowhere@" the @ is the seventh character.
    p.write("bad.c", "; <!-- ~bad~\n; see @nowhere@\n; <!-- #bad#\n");
    ASSERT_EQ(p.run({"add", "bad.c"}).status, 0);
    VxRan checked = p.run({"check", "--json"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(json::parse(checked.out),
              json::parse(R"({"findings": [{"library": "ref.qz", "source": "bad.c", "line": 2, "column": 7,
                                            "severity": "warning", "message": "Reference to the unknown word nowhere"}]})"));
    json at = parsed(p.run({"at", "--json", "ring.c:8:10"}));
    EXPECT_EQ(at["keywords"][0]["keyword"], "ring_put");
    EXPECT_EQ(at["missing"], json::array());
}

}  // namespace
