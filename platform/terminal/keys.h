// BIOS key codes of a US keyboard: named constants and the key tables the decoder works from.
#pragma once
#include <cstdint>
#include <string>

// Scan code in the high byte, character in the low byte (0 for function and cursor keys).
using KeyCode = std::uint16_t;

// Shift-state bits in the low byte, as the BIOS keeps them.
inline constexpr std::uint8_t shiftRight = 0x01;
inline constexpr std::uint8_t shiftLeft = 0x02;
inline constexpr std::uint8_t shiftCtrl = 0x04;
inline constexpr std::uint8_t shiftAlt = 0x08;
inline constexpr std::uint8_t shiftEither = shiftRight | shiftLeft;

// Enhanced shift-state bits in the high byte (left Ctrl, left Alt).
inline constexpr std::uint16_t shiftLeftCtrlEnh = 0x0100;
inline constexpr std::uint16_t shiftLeftAltEnh = 0x0200;

namespace key {
// clang-format off
//                           plain          Shift             Ctrl              Alt
inline constexpr KeyCode Esc = 0x011B,                                          AltEsc = 0x0100;
inline constexpr KeyCode Backspace = 0x0E08,                  CtrlBackspace = 0x0E7F, AltBackspace = 0x0E00;
inline constexpr KeyCode Tab = 0x0F09,       ShiftTab = 0x0F00, CtrlTab = 0x9400, AltTab = 0xA500;
inline constexpr KeyCode Enter = 0x1C0D,                      CtrlEnter = 0x1C0A, AltEnter = 0x1C00;
inline constexpr KeyCode Space = 0x3920;
inline constexpr KeyCode Up = 0x4800,                         CtrlUp = 0x8D00,    AltUp = 0x9800;
inline constexpr KeyCode Down = 0x5000,                       CtrlDown = 0x9100,  AltDown = 0xA000;
inline constexpr KeyCode Left = 0x4B00,                       CtrlLeft = 0x7300,  AltLeft = 0x9B00;
inline constexpr KeyCode Right = 0x4D00,                      CtrlRight = 0x7400, AltRight = 0x9D00;
inline constexpr KeyCode Home = 0x4700,                       CtrlHome = 0x7700,  AltHome = 0x9700;
inline constexpr KeyCode End = 0x4F00,                        CtrlEnd = 0x7500,   AltEnd = 0x9F00;
inline constexpr KeyCode PgUp = 0x4900,                       CtrlPgUp = 0x8400,  AltPgUp = 0x9900;
inline constexpr KeyCode PgDn = 0x5100,                       CtrlPgDn = 0x7600,  AltPgDn = 0xA100;
inline constexpr KeyCode Ins = 0x5200,                        CtrlIns = 0x9200,   AltIns = 0xA200;
inline constexpr KeyCode Del = 0x5300,                        CtrlDel = 0x9300,   AltDel = 0xA300;
inline constexpr KeyCode F1 = 0x3B00,  ShiftF1 = 0x5400,  CtrlF1 = 0x5E00,  AltF1 = 0x6800;
inline constexpr KeyCode F2 = 0x3C00,  ShiftF2 = 0x5500,  CtrlF2 = 0x5F00,  AltF2 = 0x6900;
inline constexpr KeyCode F3 = 0x3D00,  ShiftF3 = 0x5600,  CtrlF3 = 0x6000,  AltF3 = 0x6A00;
inline constexpr KeyCode F4 = 0x3E00,  ShiftF4 = 0x5700,  CtrlF4 = 0x6100,  AltF4 = 0x6B00;
inline constexpr KeyCode F5 = 0x3F00,  ShiftF5 = 0x5800,  CtrlF5 = 0x6200,  AltF5 = 0x6C00;
inline constexpr KeyCode F6 = 0x4000,  ShiftF6 = 0x5900,  CtrlF6 = 0x6300,  AltF6 = 0x6D00;
inline constexpr KeyCode F7 = 0x4100,  ShiftF7 = 0x5A00,  CtrlF7 = 0x6400,  AltF7 = 0x6E00;
inline constexpr KeyCode F8 = 0x4200,  ShiftF8 = 0x5B00,  CtrlF8 = 0x6500,  AltF8 = 0x6F00;
inline constexpr KeyCode F9 = 0x4300,  ShiftF9 = 0x5C00,  CtrlF9 = 0x6600,  AltF9 = 0x7000;
inline constexpr KeyCode F10 = 0x4400, ShiftF10 = 0x5D00, CtrlF10 = 0x6700, AltF10 = 0x7100;
inline constexpr KeyCode F11 = 0x8500, ShiftF11 = 0x8700, CtrlF11 = 0x8900, AltF11 = 0x8B00;
inline constexpr KeyCode F12 = 0x8600, ShiftF12 = 0x8800, CtrlF12 = 0x8A00, AltF12 = 0x8C00;
// A mouse report, which no key of the BIOS gives (what it tells: the key queue's last report).
inline constexpr KeyCode Mouse = 0xFF00;
// Control characters typed as Ctrl and a letter (scan code of the letter's key).
inline constexpr KeyCode CtrlB = 0x3002, CtrlC = 0x2E03, CtrlE = 0x1205, CtrlH = 0x2308,
                         CtrlT = 0x1414, CtrlV = 0x2F16, CtrlW = 0x1117, CtrlX = 0x2D18,
                         CtrlY = 0x1519, CtrlZ = 0x2C1A;
// clang-format on
}  // namespace key

// One non-character key: its codes as the standard BIOS read delivers them (0: no such key).
// The enhanced read gives grey keys 0xE0 instead of 0 in the low byte of the plain, Shift and
// Ctrl codes (Alt codes stay as they are).
struct KeyRow {
    const char* name;
    KeyCode plain, shift, ctrl, alt;
    bool grey;
};

// clang-format off
inline constexpr KeyRow keyRows[] = {
//    name         plain   Shift   Ctrl    Alt     grey
    {"Esc",       0x011B, 0x011B, 0x011B, 0x0100, false},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00, false},
    {"Tab",       0x0F09, 0x0F00, 0x9400, 0xA500, false},
    {"Enter",     0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, false},
    {"Up",        0x4800, 0x4800, 0x8D00, 0x9800, true},
    {"Down",      0x5000, 0x5000, 0x9100, 0xA000, true},
    {"Left",      0x4B00, 0x4B00, 0x7300, 0x9B00, true},
    {"Right",     0x4D00, 0x4D00, 0x7400, 0x9D00, true},
    {"Home",      0x4700, 0x4700, 0x7700, 0x9700, true},
    {"End",       0x4F00, 0x4F00, 0x7500, 0x9F00, true},
    {"PgUp",      0x4900, 0x4900, 0x8400, 0x9900, true},
    {"PgDn",      0x5100, 0x5100, 0x7600, 0xA100, true},
    {"Ins",       0x5200, 0x5200, 0x9200, 0xA200, true},
    {"Del",       0x5300, 0x5300, 0x9300, 0xA300, true},
    {"F1",        0x3B00, 0x5400, 0x5E00, 0x6800, false},
    {"F2",        0x3C00, 0x5500, 0x5F00, 0x6900, false},
    {"F3",        0x3D00, 0x5600, 0x6000, 0x6A00, false},
    {"F4",        0x3E00, 0x5700, 0x6100, 0x6B00, false},
    {"F5",        0x3F00, 0x5800, 0x6200, 0x6C00, false},
    {"F6",        0x4000, 0x5900, 0x6300, 0x6D00, false},
    {"F7",        0x4100, 0x5A00, 0x6400, 0x6E00, false},
    {"F8",        0x4200, 0x5B00, 0x6500, 0x6F00, false},
    {"F9",        0x4300, 0x5C00, 0x6600, 0x7000, false},
    {"F10",       0x4400, 0x5D00, 0x6700, 0x7100, false},
    {"F11",       0x8500, 0x8700, 0x8900, 0x8B00, false},
    {"F12",       0x8600, 0x8800, 0x8A00, 0x8C00, false},
};

// One typewriter key: scan code, its character without and with Shift, and the Ctrl and Alt
// codes (0: the BIOS delivers nothing for that combination).
struct CharKeyRow {
    std::uint8_t scan;
    char plain, shifted;
    KeyCode ctrl, alt;
};

inline constexpr CharKeyRow charKeyRows[] = {
    {0x02, '1', '!', 0,      0x7800}, {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', 0,      0x7A00}, {0x05, '4', '$', 0,      0x7B00},
    {0x06, '5', '%', 0,      0x7C00}, {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', 0,      0x7E00}, {0x09, '8', '*', 0,      0x7F00},
    {0x0A, '9', '(', 0,      0x8000}, {0x0B, '0', ')', 0,      0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200}, {0x0D, '=', '+', 0,      0x8300},
    {0x10, 'q', 'Q', 0x1011, 0x1000}, {0x11, 'w', 'W', 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1205, 0x1200}, {0x13, 'r', 'R', 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1414, 0x1400}, {0x15, 'y', 'Y', 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1615, 0x1600}, {0x17, 'i', 'I', 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x180F, 0x1800}, {0x19, 'p', 'P', 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A1B, 0x1A00}, {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1E, 'a', 'A', 0x1E01, 0x1E00}, {0x1F, 's', 'S', 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2004, 0x2000}, {0x21, 'f', 'F', 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2207, 0x2200}, {0x23, 'h', 'H', 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x240A, 0x2400}, {0x25, 'k', 'K', 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x260C, 0x2600}, {0x27, ';', ':', 0,      0x2700},
    {0x28, '\'', '"', 0,     0x2800}, {0x29, '`', '~', 0,      0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00}, {0x2C, 'z', 'Z', 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D18, 0x2D00}, {0x2E, 'c', 'C', 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F16, 0x2F00}, {0x30, 'b', 'B', 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x310E, 0x3100}, {0x32, 'm', 'M', 0x320D, 0x3200},
    {0x33, ',', '<', 0,      0x3300}, {0x34, '.', '>', 0,      0x3400},
    {0x35, '/', '?', 0,      0x3500}, {0x39, ' ', ' ', 0x3920, 0x3920},
};
// clang-format on

// The standard read's form of an enhanced code: the grey-key marker 0xE0 becomes 0.
constexpr KeyCode standardKey(KeyCode enhanced) {
    return (enhanced & 0xFF) == 0xE0 && (enhanced >> 8) != 0 ? KeyCode(enhanced & 0xFF00) : enhanced;
}

// A readable name for a code ("Ctrl-F5", "Shift-Tab", "Ctrl-W", "'a'", "0x10A9").
std::string keyName(KeyCode code);
