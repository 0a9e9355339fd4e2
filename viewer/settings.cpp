// The viewer's marking settings, with their defaults.
#include "viewer/settings.h"

// The marking globals start with their defaults, and one function restores them together with the
// shared tab mask, tabMask.
std::int16_t Char = defaultChar;
std::int16_t RefChar = defaultRefChar;
std::uint16_t Color = defaultColor;
std::uint16_t HiColor = defaultHiColor;

void resetMarkSettings() {
    Char = defaultChar;
    RefChar = defaultRefChar;
    Color = defaultColor;
    HiColor = defaultHiColor;
    tabMask = defaultTabMask;
}
