// The order in which a change of a library reaches the disk: a power cut leaves the old state,
// a library marked damaged, or the new state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/links.h"
#include "platform/files/doshandle.h"
#include "tests/engine/library_support.h"

using namespace libtest;

namespace {

// One event as the handle layer told it: 'D' a header with the damage mark, 'H' a header
// without it, 'w' any other write, 's' a change of size, 'F' a flush.
std::string events;

void record(FileEvent event, int, std::int64_t offset, const void* bytes, unsigned count) {
    switch (event) {
    case FileEvent::write:
        if (offset == 0 && count == 90) {
            LibraryHeader h{};
            unpackHeader(static_cast<const unsigned char*>(bytes), h);
            events += h.damage ? 'D' : 'H';
        } else {
            events += 'w';
        }
        break;
    case FileEvent::changeSize: events += 's'; break;
    case FileEvent::flush: events += 'F'; break;
    case FileEvent::flushDirectory: events += 'd'; break;
    }
}

// The writes between two flushes are one step: their order among themselves does not matter.
std::string steps(const std::string& log) {
    std::string out;
    for (char c : log) {
        if (c == 'w' || c == 's') {
            if (out.empty() || out.back() != 'w') out += 'w';
        } else {
            out += c;
        }
    }
    return out;
}

struct Mode {
    const char* title;
    bool writeBackAtClose;  // the viewer's and the server's way: one write-back at the end
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.title; }

class DurableChange : public LibraryTest, public ::testing::WithParamInterface<Mode> {
protected:
    void TearDown() override {
        setFileEventHook(nullptr);
        LibraryTest::TearDown();
    }
};

TEST_P(DurableChange, TheDamageMarkIsFlushedFirstAndTheChangeBeforeTheSoundHeader) {
    put("A.SRC", "<!-- ~a~\n<!-- #a#\n");
    put("B.SRC", "<!-- ~b~\n<!-- #b#\n");
    {
        auto lib = open("L.QZ", &defaultSpecification);
        ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
        ASSERT_EQ(updateSource(*lib, dos("B.SRC").c_str()), 1);
    }
    keywords.clear();
    deferWriteBack(GetParam().writeBackAtClose);
    put("A.SRC", "x\n<!-- ~a~ ~a2~\n<!-- #a# #a2#\n");
    {
        auto lib = open("L.QZ");
        ASSERT_EQ(lib->loadIndex(), 1);
        events.clear();
        setFileEventHook(record);
        ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    }
    setFileEventHook(nullptr);
    EXPECT_EQ(steps(events), "DFwFH") << events;
    auto lib = open("L.QZ");
    EXPECT_EQ(lib->header.damage, 0);
    EXPECT_EQ(lib->header.keywordCount, 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, DurableChange,
                         ::testing::Values(Mode{"WrittenAsItGoes", false}, Mode{"WrittenBackAtClose", true}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(LibraryTest, ANewLibraryIsOnTheDiskAndSoIsItsName) {
    events.clear();
    setFileEventHook(record);
    auto lib = open("NEW.QZ", &defaultSpecification);
    setFileEventHook(nullptr);
    ASSERT_TRUE(lib);
    // The whole file, its flush, then the directory that now names it.
    EXPECT_EQ(events, "HFd");
}

}  // namespace
