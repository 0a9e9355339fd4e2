// Key echo: a framed window with a title and a shadow that shows each key's code and shift state.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/video.h"
#include "tui/window.h"

// Esc leaves (so do SIGTERM, SIGHUP and SIGINT); the exit status is 1 after a signal.
// F12 ends it through the failed-check path (status 3); F9 asks the terminal for its clipboard.
// With --no-keys it builds its window, prints a line to standard output and ends without
// waiting for a key, as a program does that only prints its usage text.
int main(int argc, char** argv) {
    initVideo();
    if (argc > 1 && std::strcmp(argv[1], "--no-keys") == 0) {
        FramedWindow win(0, 0, screenRows, screenColumns, nullptr, true, 0);
        std::fputs("usage: keyecho [--no-keys]\n", stdout);
        return 0;
    }
    setBlink(0);
    const int height = screenRows > 6 ? screenRows - 3 : screenRows - 1;
    const int width = screenColumns > 10 ? screenColumns - 4 : screenColumns - 1;
    int result = 0;
    {
        static AreaColors colors;
        colors.normal = 0x1F;
        colors.frame = 0x1E;
        FramedWindow win(1, 2, height, width, &colors, true, 1);
        win.refresh(false, refreshClear | refreshFrame | refreshShadow);
        win.drawTitle("Key echo", AreaColors::frameIndex);
        win.printFormat("Press keys; Esc leaves.\n");
        setCursorShape(0x0607);
        for (;;) {
            KeyCode k = readKey();
            unsigned s = shiftState();
            win.printFormat("key %04X shift %02X %s\n", k, s, keyName(k).c_str());
            if (k == key::Esc) break;
            if (k == key::F12) checkFailed("F12 pressed", __FILE__, __LINE__);
            if (k == key::F9) {
                std::string reply;
                bool answered = terminalQuery("\x1b]52;c;?\x07", reply, 1000);
                for (char& c : reply)
                    if (static_cast<unsigned char>(c) < 0x20) c = '.';
                win.printFormat("query %s %.60s\n", answered ? "answered" : "unanswered", reply.c_str());
            }
        }
        result = terminationRequested() ? 1 : 0;
    }
    return result;
}
