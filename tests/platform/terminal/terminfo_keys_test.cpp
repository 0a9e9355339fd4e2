// The decoder against the terminals' own descriptions: every key sequence that the terminfo
// entries of xterm, screen, tmux, the Linux console and rxvt-unicode name (infocmp) decodes
// to a key, and the plain keys to the keys they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"

namespace {

// A terminfo string value with its escapes resolved (\E, ^X, \r, \072, \, ...).
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '^' && i + 1 < value.size()) {
            char n = value[++i];
            out += n == '?' ? '\x7F' : static_cast<char>(n & 0x1F);
        } else if (c == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            switch (n) {
            case 'E': case 'e': out += '\x1B'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 's': out += ' '; break;
            default:
                if (n >= '0' && n <= '7') {
                    int v = 0;
                    for (int k = 0; k < 3 && i < value.size() && value[i] >= '0' && value[i] <= '7'; ++k, ++i)
                        v = v * 8 + (value[i] - '0');
                    --i;
                    out += static_cast<char>(v == 0 ? 0x80 : v);  // \0 stands for NUL as 0200
                } else {
                    out += n;
                }
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The key capabilities (k...=value) of a terminal's entry; empty when infocmp lacks it.
std::map<std::string, std::string> keyCapabilities(const std::string& term) {
    std::map<std::string, std::string> caps;
    std::string command = "infocmp -1 -x " + term + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return caps;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
        std::size_t start = s.find_first_not_of(" \t");
        if (start == std::string::npos || s[start] != 'k') continue;
        std::size_t eq = s.find('=', start);
        if (eq == std::string::npos) continue;
        caps[s.substr(start, eq - start)] = unescaped(s.substr(eq + 1));
    }
    pclose(p);
    return caps;
}

TEST(TerminfoKeys, EveryKeyOfTheTerminalsEntriesDecodesToAKey) {
    struct Terminal {
        const char* term;
        KeyDialect dialect;
    };
    const Terminal terminals[] = {{"xterm", KeyDialect::xterm},
                                  {"screen", KeyDialect::xterm},
                                  {"tmux", KeyDialect::xterm},
                                  {"linux", KeyDialect::linuxConsole},
                                  {"rxvt-unicode", KeyDialect::rxvt}};
    // The plain keys, which every one of these terminals sends for what they name.
    const std::map<std::string, KeyCode> named = {
        {"kf1", key::F1},     {"kf2", key::F2},     {"kf3", key::F3},     {"kf4", key::F4},
        {"kf5", key::F5},     {"kf6", key::F6},     {"kf7", key::F7},     {"kf8", key::F8},
        {"kf9", key::F9},     {"kf10", key::F10},   {"kcuu1", key::Up},   {"kcud1", key::Down},
        {"kcub1", key::Left}, {"kcuf1", key::Right}, {"khome", key::Home}, {"kend", key::End},
        {"kich1", key::Ins},  {"kdch1", key::Del},  {"kpp", key::PgUp},   {"knp", key::PgDn},
    };
    // Not keys: the mouse report's prefix and the focus reports.
    const std::vector<std::string> notKeys = {"kmous", "kxIN", "kxOUT"};
    // The keypad's centre: its digit in application mode (ESC O u), else (ESC O E, ESC [ G),
    // as on the PC keyboard without NumLock, no key; taken whole either way, so that no stray
    // letter is typed.
    const std::vector<std::string> centre = {"kb2", "kbeg", "kp5"};
    for (const Terminal& t : terminals) {
        const auto caps = keyCapabilities(t.term);
        ASSERT_FALSE(caps.empty()) << "no terminfo entry for " << t.term << " (ncurses-base, ncurses-term)";
        setKeyDialect(t.dialect);
        for (const auto& [cap, bytes] : caps) {
            if (std::find(notKeys.begin(), notKeys.end(), cap) != notKeys.end()) continue;
            SCOPED_TRACE(std::string(t.term) + " " + cap);
            StringByteSource in(bytes);
            KeyEvent ev;
            std::string reply;
            const DecodeResult result = decodeInput(in, ev, reply);
            EXPECT_EQ(in.remaining(), 0u);
            if (std::find(centre.begin(), centre.end(), cap) != centre.end()) {
                if (result == DecodeResult::accepted) {
                    EXPECT_EQ(ev.code & 0xFF, '5') << keyName(ev.code);
                } else {
                    EXPECT_EQ(result, DecodeResult::ignored);
                }
                continue;
            }
            EXPECT_EQ(result, DecodeResult::accepted);
            if (auto it = named.find(cap); it != named.end()) {
                EXPECT_EQ(ev.code, it->second) << keyName(ev.code);
                EXPECT_EQ(ev.shift, 0);
            }
        }
    }
    setKeyDialect(KeyDialect::xterm);
}

}  // namespace
