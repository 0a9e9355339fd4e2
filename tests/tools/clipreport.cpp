// Clip report: writes to the named file what the clipboard service gives, for the clipboard
// tests that run it inside a terminal: "present:" and the OEM text, or "absent".
#include <fstream>
#include <string>

#include "platform/terminal/clipboard.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ofstream report(argv[1], std::ios::binary);
    if (!clipboardPresent()) {
        report << "absent";
        return 0;
    }
    clipboardOpen();
    std::string text(clipboardSize(clipboardOemText), '\0');
    text.resize(clipboardCopy(clipboardOemText, text.data(), text.size()));
    clipboardClose();
    report << "present:" << text;
    return 0;
}
