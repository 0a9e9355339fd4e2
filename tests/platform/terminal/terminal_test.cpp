// The terminal types the screen takes over.
#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalType, DumbUnsetOrEmptyIsNoTerminalForTheWindow) {
    struct Case {
        const char* term;
        bool usable;
    } cases[] = {
        {nullptr, false}, {"", false},     {"dumb", false},   {"xterm", true},
        {"screen", true}, {"tmux-256color", true}, {"linux", true}, {"vt100", true},
    };
    // The parentheses are needed because << binds tighter than ?:. The null entry prints as a
    // label, so a failure for it still says which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(terminalTypeUsable(c.term), c.usable) << (c.term ? c.term : "(unset)");
}

}  // namespace
