// DOS-like file handles over host descriptors: open flags, text mode, seek, size, duplication.
#pragma once
#include <cstdint>

// Open flags (16-bit, as the file manager passes them).
enum : std::uint16_t {
    OpenReadOnly = 0x0001,
    OpenWriteOnly = 0x0002,
    OpenReadWrite = 0x0004,
    OpenCreate = 0x0100,
    OpenTruncate = 0x0200,
    OpenExclusive = 0x0400,
    OpenRegular = 0x0800,  // only a regular file, and never a wait at the open (a FIFO)
    OpenText = 0x4000,
    OpenBinary = 0x8000,
};

// Permission of a created file; without write permission the file is read-only.
enum : std::uint16_t {
    PermRead = 0x0100,
    PermWrite = 0x0080,
};

// Seek origins.
enum : int {
    SeekStart = 0,
    SeekCurrent = 1,
    SeekEnd = 2,
};

// Opens (or with OpenCreate creates) a DOS name; a handle above 0, or -1 on failure.
// A directory cannot be opened as a file. Text mode is the default without OpenBinary.
int dosOpen(const char* name, std::uint16_t flags, std::uint16_t permission = 0);

// Reads up to count bytes; text mode drops the CR of each CR LF and ends the data at a
// Ctrl-Z. Returns the bytes stored, 0 at the end, -1 on failure.
int dosRead(int handle, void* buffer, unsigned count);

// Reads up to count bytes exactly as they are in the file, whatever the handle's mode.
int dosReadRaw(int handle, void* buffer, unsigned count);

// Copies up to count bytes that a raw read would give next, without taking them; fewer at
// the end of the data, -1 on failure. Works on pipes and devices too.
int dosPeek(int handle, void* buffer, unsigned count);

// Writes count bytes (text mode: each LF as CR LF); returns count, or -1 on failure.
int dosWrite(int handle, const void* buffer, unsigned count);

// Byte offsets in the file in both modes; -1 on failure.
std::int32_t dosSeek(int handle, std::int32_t offset, int origin);
std::int32_t dosTell(int handle);
std::int32_t dosLength(int handle);

// Sets the file's size (extends with zero bytes); 0 on success, -1 on failure.
int dosChangeSize(int handle, std::int32_t size);

// 1 at the end of the data (text mode: also on a Ctrl-Z), 0 before it, -1 on failure.
int dosEof(int handle);

// True when the handle is in text mode.
bool dosIsText(int handle);

// Switches a handle between text and binary mode (OpenText or OpenBinary); false on failure.
bool dosSetMode(int handle, std::uint16_t mode);

// Creates a file holding exactly these bytes, whole or not at all: they go to a temporary
// file of the same directory, which then takes the name unless the name exists by then.
// 1 when created, 0 when the name exists, -1 on failure.
int dosCreateWhole(const char* name, const void* bytes, unsigned count);

// Replaces a file by these bytes, whole or not at all: they go to a temporary file of the
// same directory, which then takes the name (a missing file is created). The old file, its
// permissions kept, stays as it was on any failure. 1 when replaced, -1 on failure.
int dosReplaceWhole(const char* name, const void* bytes, unsigned count);

// Puts what was written through the handle on the disk (its data and size), so that a
// power cut cannot reorder it with what is written after. 0 on success, -1 on failure.
int dosFlush(int handle);

// Test hook: told of every change of a file and every flush, in their order.
enum class FileEvent { write, changeSize, flush, flushDirectory };
using FileEventHook = void (*)(FileEvent event, int handle, std::int64_t offset, const void* bytes, unsigned count);
void setFileEventHook(FileEventHook hook);

// 0 on success, -1 on failure.
int dosClose(int handle);
int dosDelete(const char* name);

// Duplication: a new handle for the same open file, or handle2 made a copy of handle
// (closing what handle2 held). The mode goes with the copy. -1 on failure.
int dosDup(int handle);
int dosDup2(int handle, int handle2);
