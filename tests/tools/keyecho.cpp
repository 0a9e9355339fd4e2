// Key echo: a framed window with a title and a shadow that shows each key's code and shift state.
#include "platform/keyboard.h"
#include "tui/video.h"
#include "tui/window.h"

// Esc leaves (so do SIGTERM, SIGHUP and SIGINT); the exit status is 1 after a signal.
int main() {
    initVideo();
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
        win.drawTitle("Key echo", 4);
        win.printFormat("Press keys; Esc leaves.\n");
        setCursorShape(0x0607);
        for (;;) {
            KeyCode k = readKey();
            unsigned s = shiftState();
            win.printFormat("key %04X shift %02X %s\n", k, s, keyName(k).c_str());
            if (k == key::Esc) break;
        }
        result = terminationRequested() ? 1 : 0;
    }
    return result;
}
