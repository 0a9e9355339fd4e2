// The command line that opens the user's editor on a file at a line.
#include "platform/host/editor.h"

#include <gtest/gtest.h>

TEST(Editor, VisualElseEditorElseViWithTheLineAndTheQuotedPath) {
    struct Case {
        const char *visual, *editor;
        long line;
        const char* path;
        const char* command;
    };
    const Case cases[] = {
        {"nvim", "nano", 12, "/src/a.c", "nvim +12 '/src/a.c'"},
        {"", "nano", 12, "/src/a.c", "nano +12 '/src/a.c'"},
        {nullptr, "emacs -nw", 3, "/src/a.c", "emacs -nw +3 '/src/a.c'"},
        {nullptr, nullptr, 1, "/src/a.c", "vi +1 '/src/a.c'"},
        {"", "", 0, "/src/a.c", "vi +1 '/src/a.c'"},  // no line known: the first
        {nullptr, nullptr, 7, "/src/it's $HOME.c", "vi +7 '/src/it'\\''s $HOME.c'"},
    };
    for (const Case& c : cases) EXPECT_EQ(editorCommand(c.visual, c.editor, c.line, c.path), c.command) << c.command;
}
