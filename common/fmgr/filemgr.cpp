// The file manager: files opened into the process's file table, record and line streams.
#include "common/fmgr/filemgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "common/paths.h"
#include "platform/text/cp866.h"

ManagedFile* openExisting(const char* name, std::uint16_t flags, std::uint16_t permission) {
    if (!fileExists(name)) return (flags & OpenCreate) ? openManaged(name, flags, permission) : nullptr;
    if (flags & OpenExclusive) return nullptr;
    return openManaged(name, flags, permission);
}

ManagedFile* openCreate(const char* name, std::uint16_t flags, std::uint16_t permission) {
    if (!fileExists(name)) {
        if (!(flags & OpenCreate)) {
            flags |= OpenCreate | OpenReadWrite;
            permission |= PermRead | PermWrite;
        }
    } else if (flags & OpenExclusive) {
        // A file that cannot be deleted is not re-created: it would keep its old contents.
        if (dosDelete(name) != 0) return nullptr;
        return openCreate(name, static_cast<std::uint16_t>(flags & ~OpenExclusive), permission);
    }
    return openManaged(name, flags, permission);
}

RecordFile::RecordFile(ManagedFile* file, std::uint16_t recordSize, std::uint16_t headerSize)
    : file(file), headerSize(headerSize), recordSize(recordSize == 0 ? 1 : recordSize) {}

RecordFile::~RecordFile() {
    if (file != nullptr) clearfLink(file);
}

namespace {

// Moves the header between buffer and file and goes back to where the handle stood. The
// byte position is what is kept: before the first record (a handle just opened stands at
// byte 0) there is no record index that would lead back to it.
template <typename Transfer>
int transferHeader(const ManagedFile* file, std::uint16_t headerSize, Transfer transfer) {
    if (!isOpen(file)) return 0;
    const std::int32_t at = dosTell(file->handle);
    if (at < 0 || dosSeek(file->handle, 0, SeekStart) != 0) return 0;
    const int n = headerSize == 0 ? 0 : transfer(file->handle);
    dosSeek(file->handle, at, SeekStart);
    return n == headerSize ? 1 : 0;
}

}  // namespace

int RecordFile::readHeader(void* buffer) {
    return transferHeader(file, headerSize, [&](int handle) { return dosRead(handle, buffer, headerSize); });
}

int RecordFile::writeHeader(const void* buffer) {
    return transferHeader(file, headerSize, [&](int handle) { return dosWrite(handle, buffer, headerSize); });
}

void RecordFile::suspend() { ::suspend(file); }

std::int32_t RecordFile::readRecords(void* buffer, std::uint16_t count) {
    if (!isOpen(file)) return 0;
    const int n = dosRead(file->handle, buffer, static_cast<unsigned>(count) * recordSize);
    return n > 0 ? n / recordSize : 0;
}

std::int32_t RecordFile::writeRecords(const void* buffer, std::uint16_t count) {
    if (!isOpen(file)) return 0;
    const int n = dosWrite(file->handle, buffer, static_cast<unsigned>(count) * recordSize);
    return n > 0 ? n / recordSize : 0;
}

std::int32_t RecordFile::seek(std::int32_t index, int origin) {
    if (!isOpen(file)) return -1;
    const std::int64_t offset = static_cast<std::int64_t>(index) * recordSize + headerSize;
    if (offset > INT32_MAX || offset < INT32_MIN) return -1;
    const std::int32_t at = dosSeek(file->handle, static_cast<std::int32_t>(offset), origin);
    return at < 0 ? -1 : (at - headerSize) / recordSize;
}

std::int32_t RecordFile::tell() {
    if (!isOpen(file)) return -1;
    const std::int32_t at = dosTell(file->handle);
    return at < 0 ? -1 : (at - headerSize) / recordSize;
}

std::int32_t RecordFile::recordCount() {
    if (!isOpen(file)) return -1;
    const std::int32_t size = dosLength(file->handle);
    return size < 0 ? -1 : (size - headerSize) / recordSize;
}

int RecordFile::atEnd() {
    if (!isOpen(file)) return 1;
    return dosEof(file->handle) != 0 ? 1 : 0;
}

TextFile::TextFile(ManagedFile* file) : RecordFile(file, 1, 0) {}

std::int32_t TextFile::readRecords(void* buffer, std::uint16_t count) {
    return readLine(static_cast<char*>(buffer), count);
}

int TextFile::readLine(char* buffer, int max) {
    buffer[0] = '\0';
    if (!isOpen(file) || max <= 0) return 0;
    const int handle = file->handle;
    const std::int32_t start = dosTell(handle);  // negative for a pipe or device
    // A full piece may be followed by CR LF: two bytes more show whether it ends its line.
    std::string& raw = raw_;
    raw.resize(static_cast<std::size_t>(max) + 2);
    const int n = start >= 0 ? dosReadRaw(handle, raw.data(), static_cast<unsigned>(raw.size()))
                             : dosPeek(handle, raw.data(), static_cast<unsigned>(raw.size()));
    if (n <= 0) return 0;
    // The line ends at the first LF or CR LF, or (text mode) before a Ctrl-Z, which stays
    // unread; the end may follow a piece of max characters directly.
    const char* data = raw.data();
    int end = -1, endBytes = 0;
    if (const void* lf = std::memchr(data, '\n', static_cast<std::size_t>(std::min(n, max + 2)))) {
        const int at = static_cast<int>(static_cast<const char*>(lf) - data);
        if (at > 0 && data[at - 1] == '\r') {
            end = at - 1;
            endBytes = 2;
        } else if (at <= max) {
            end = at;
            endBytes = 1;
        }
    }
    if (dosIsText(handle)) {
        const int before = end >= 0 ? end : std::min(n, max + 1);
        if (const void* z = std::memchr(data, 0x1A, static_cast<std::size_t>(before))) {
            end = static_cast<int>(static_cast<const char*>(z) - data);
            endBytes = 0;
        }
    }
    const int length = end >= 0 ? end : std::min(n, max);
    const int used = end >= 0 ? end + endBytes : length;
    std::memcpy(buffer, data, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    if (start >= 0)
        dosSeek(handle, start + used, SeekStart);
    else if (used > 0)
        dosReadRaw(handle, raw.data(), static_cast<unsigned>(used));
    return length;
}

int TextFile::readPiece(char* buffer, int max, bool& endsLine) {
    std::int32_t before = tell();
    int n = readLine(buffer, max);
    if (n < 0) n = 0;
    buffer[n] = 0;
    endsLine = n < max || tell() - before > n || atEnd();
    return n;
}

bool TextFile::readWholeLine(std::string& line, int max) {
    line.clear();
    if (atEnd()) return false;
    std::string piece(static_cast<std::size_t>(max) + 1, '\0');
    for (bool endsLine = false; !endsLine;)
        line.append(piece.data(), static_cast<std::size_t>(readPiece(piece.data(), max, endsLine)));
    return true;
}

bool isUtf8Source(TextFile& text) {
    if (!isOpen(text.file)) return false;
    const int handle = text.file->handle;
    std::string chunk(64 * 1024, '\0');
    cp866::SourceEncoding encoding;
    const std::int32_t at = dosTell(handle);
    if (at < 0) {
        const int n = dosPeek(handle, chunk.data(), static_cast<unsigned>(chunk.size()));
        std::string_view ahead(chunk.data(), static_cast<std::size_t>(std::max(n, 0)));
        if (ahead.size() == chunk.size()) ahead = ahead.substr(0, ahead.rfind('\n') + 1);
        encoding.take(ahead);
        return encoding.utf8();
    }
    if (dosSeek(handle, 0, SeekStart) != 0) return false;
    int n = 0;
    while ((n = dosReadRaw(handle, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0 &&
           encoding.take(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
    }
    const bool back = dosSeek(handle, at, SeekStart) == at;
    return n >= 0 && back && encoding.utf8();
}
