// The project file container (sections of tagged records through one buffer), and the savers
// and loaders of its library sections.
#include "engine/project.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/cp866.h"
#include "platform/doshandle.h"

namespace {

constexpr std::uint16_t projectSignature = 0xFF70;
constexpr std::uint16_t projectVersion = 0x0104;
constexpr std::uint16_t newBufferSize = 10;
constexpr std::uint16_t headerBytes = 6;  // of a section and of a record

std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void set16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void set32(unsigned char* p, std::uint32_t v) {
    set16(p, static_cast<std::uint16_t>(v));
    set16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

void freeRecords(SectionNode* node) {
    for (QueuedRecord* r = node->first; r;) {
        QueuedRecord* next = r->next;
        std::free(r->data);
        delete r;
        r = next;
    }
    node->first = nullptr;
}

}  // namespace

std::uint16_t ProjectFile::bufferSize() const { return get16(header + 6); }

void ProjectFile::fail(ErrorCode code) {
    status = code;
    reportError(code, fileName ? fileName : "");
}

void ProjectFile::damaged() {
    fail(ErrBadFormat);
    state = 0;
}

ProjectFile* openProject(const char* name) {
    auto* project = new (std::nothrow) ProjectFile;
    if (!project) return nullptr;
    project->fileName = copyText(name);
    if (!project->fileName) {
        project->status = ErrNoMemory;
        reportError(ErrNoMemory, name);
        return project;
    }
    auto refuse = [&](ErrorCode code) {
        project->fail(code);
        project->state = 0;
        return project;
    };
    bool exists = fileExists(name);
    unsigned char* h = project->header;
    if (!exists) {
        h[0] = 'V';
        h[1] = 'X';
        set16(h + 2, projectSignature);
        set16(h + 4, projectVersion);
        set16(h + 6, newBufferSize);
        // Made whole under its name, or not at all: a crash leaves no empty project.
        const int made = dosCreateWhole(project->fileName, h, 8);
        if (made < 0) return refuse(ErrNotFound);
        exists = made == 0;  // made meanwhile by another process: read as it is
    }
    ManagedFile* file = openExisting(project->fileName, OpenReadWrite | OpenBinary, PermRead | PermWrite);
    if (!file) return refuse(ErrNotFound);
    project->stream = new (std::nothrow) RecordFile(file, 1, 8);
    if (!project->stream) {
        clearfLink(file);
        return refuse(ErrNoMemory);
    }
    // The header is read and written from a position past it (the stream goes back there).
    ensureOpen(file);
    project->stream->seek(0, SeekStart);
    if (exists) {
        if (!project->stream->readHeader(h)) return refuse(ErrBadFormat);
        if (h[0] != 'V' || h[1] != 'X' || get16(h + 2) != projectSignature)
            return refuse(ErrBadParameter);
        if (get16(h + 4) < projectVersion) {
            // Older files keep no buffer size: the whole data is the largest a section can be.
            std::int32_t total = project->stream->recordCount();
            set16(h + 4, projectVersion);
            set16(h + 6, static_cast<std::uint16_t>(total < 0 ? 0 : total > 0xFFFF ? 0xFFFF : total));
        }
    }
    project->buffer = static_cast<unsigned char*>(std::malloc(project->bufferSize() + 1u));
    if (!project->buffer) return refuse(ErrNoMemory);

    std::int32_t count = exists ? project->stream->recordCount() : 0;
    std::uint64_t total = count < 0 ? 0 : static_cast<std::uint64_t>(count), p = 0;
    SectionNode** tail = &project->sections;
    do {
        auto* node = new (std::nothrow) SectionNode;
        if (!node) return refuse(ErrNoMemory);
        *tail = node;
        tail = &node->next;
        if (!exists) break;
        unsigned char six[headerBytes];
        ensureOpen(file);
        if (project->stream->seek(static_cast<std::int32_t>(p), SeekStart) != static_cast<std::int32_t>(p) ||
            project->stream->readRecords(six, headerBytes) != headerBytes)
            return refuse(ErrBadFormat);
        node->tag = get16(six);
        node->length = get32(six + 2);
        p += headerBytes + static_cast<std::uint64_t>(node->length);
    } while (p < total);
    if (p != total) return refuse(ErrBadFormat);
    project->status = 0;
    project->state = 1;
    return project;
}

ProjectFile::~ProjectFile() {
    if (stream) saveProject();
    std::free(buffer);
    delete stream;
    clearSections(1);
    freeItem(fileName);
}

int ProjectFile::selectSection(std::uint16_t tag, int mode) {
    std::uint64_t offset = 0;
    SectionNode** link = &sections;
    while (*link && (*link)->tag != tag) {
        offset += headerBytes + static_cast<std::uint64_t>((*link)->length);
        link = &(*link)->next;
    }
    SectionNode* node = *link;
    if (mode == 1) {
        if (!node) {
            node = new (std::nothrow) SectionNode;
            if (!node) {
                fail(ErrNoMemory);
                state = 0;
                return 0;
            }
            node->tag = tag;
            *link = node;
        }
        node->length = 0;
    } else {
        if (!node || !stream || !buffer) return 0;
        ensureOpen(stream->file);
        if (offset > 0x7FFFFFFF || stream->seek(static_cast<std::int32_t>(offset), SeekStart) !=
                                       static_cast<std::int32_t>(offset)) {
            damaged();
            return 0;
        }
        std::int32_t got = stream->readRecords(buffer, bufferSize());
        if (got < headerBytes || get16(buffer) != tag || get32(buffer + 2) != node->length) {
            damaged();
            return 0;
        }
        bufferFill = static_cast<std::uint16_t>(got);
        bufferPos = headerBytes;
        fileOffset = static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(got);
        sectionUsed = 0;
    }
    freeRecords(node);
    currentSection = node;
    currentRecord = nullptr;
    return 1;
}

// Makes k unread bytes available at bufferPos, moving the rest to the front and reading on.
int ProjectFile::fill(std::uint16_t k) {
    if (bufferPos + k <= bufferFill) return 1;
    if (k > bufferSize()) {
        damaged();  // a record longer than any section the buffer is meant for
        return 0;
    }
    std::uint16_t unread = static_cast<std::uint16_t>(bufferFill - bufferPos);
    std::memmove(buffer, buffer + bufferPos, unread);
    bufferFill = unread;
    bufferPos = 0;
    ensureOpen(stream->file);
    if (stream->seek(static_cast<std::int32_t>(fileOffset), SeekStart) != static_cast<std::int32_t>(fileOffset)) {
        damaged();
        return 0;
    }
    while (bufferFill < k) {
        std::int32_t got = stream->readRecords(buffer + bufferFill,
                                               static_cast<std::uint16_t>(bufferSize() - bufferFill));
        if (got <= 0) {
            damaged();  // the data ends inside the record
            return 0;
        }
        bufferFill = static_cast<std::uint16_t>(bufferFill + got);
        fileOffset += static_cast<std::uint32_t>(got);
    }
    return 1;
}

int ProjectFile::readRecord(RecordRef& record) {
    if (!currentSection || !buffer || sectionUsed >= currentSection->length) return 0;
    std::uint32_t left = currentSection->length - sectionUsed;
    if (left < headerBytes) {
        damaged();
        return 0;
    }
    if (!fill(headerBytes)) return 0;
    const unsigned char* p = buffer + bufferPos;
    if (get16(p) != currentSection->tag) return 0;
    std::uint16_t id = get16(p + 2), n = get16(p + 4);
    std::uint32_t size = headerBytes + static_cast<std::uint32_t>(n);
    if (size > left || size > bufferSize()) {
        damaged();
        return 0;
    }
    if (!fill(static_cast<std::uint16_t>(size))) return 0;
    record.id = id;
    record.n = n;
    record.data = buffer + bufferPos + headerBytes;
    bufferPos = static_cast<std::uint16_t>(bufferPos + size);
    sectionUsed += size;
    return 1;
}

int ProjectFile::addRecord(const RecordRef& record) {
    if (!currentSection) return 0;
    std::uint32_t length = currentSection->length + headerBytes + record.n;
    if (length > maxSectionLength) {
        // The buffer size is 16-bit: no section may reach 65,536 bytes.
        fail(ErrOutOfRange);
        return 0;
    }
    auto* queued = new (std::nothrow) QueuedRecord;
    unsigned char* data = queued ? static_cast<unsigned char*>(std::malloc(record.n ? record.n : 1)) : nullptr;
    if (!data) {
        delete queued;
        fail(ErrNoMemory);
        state = 0;
        return 0;
    }
    queued->tag = currentSection->tag;
    queued->id = record.id;
    queued->n = record.n;
    queued->data = data;
    if (record.n) std::memcpy(data, record.data, record.n);
    if (currentRecord)
        currentRecord->next = queued;
    else
        currentSection->first = queued;
    currentRecord = queued;
    currentSection->length = length;
    if (length > bufferSize()) {
        set16(header + 6, static_cast<std::uint16_t>(length));
        state |= 2;
    }
    return 1;
}

int ProjectFile::saveProject() {
    if (!(state & 1) || !stream) return 1;
    if (state & 2) {
        auto* grown = static_cast<unsigned char*>(std::malloc(bufferSize() + 1u));
        if (!grown) {
            status = ErrNoMemory;
            reportError(status, "При сохранении %s"_866, fileName);
            return 0;
        }
        std::free(buffer);
        buffer = grown;
        state &= static_cast<std::uint16_t>(~2u);
    }
    // The whole file is made in memory and takes the place of the old one only once all of
    // it is written: a full disk leaves the project as it was.
    std::uint64_t total = sizeof header;
    for (const SectionNode* node = sections; node; node = node->next)
        if (node->first) total += headerBytes + static_cast<std::uint64_t>(node->length);
    auto* image = total <= 0xFFFFFFFFu ? static_cast<unsigned char*>(std::malloc(total)) : nullptr;
    if (!image) {
        status = ErrNoMemory;
        reportError(status, "При сохранении %s"_866, fileName);
        return 0;
    }
    unsigned char* p = image;
    std::memcpy(p, header, sizeof header);
    p += sizeof header;
    for (const SectionNode* node = sections; node; node = node->next) {
        if (!node->first) continue;
        set16(p, node->tag);
        set32(p + 2, node->length);
        p += headerBytes;
        for (const QueuedRecord* r = node->first; r; r = r->next) {
            set16(p, r->tag);
            set16(p + 2, r->id);
            set16(p + 4, r->n);
            if (r->n) std::memcpy(p + headerBytes, r->data, r->n);
            p += headerBytes + r->n;
        }
    }
    if (dosReplaceWhole(fileName, image, static_cast<unsigned>(total)) < 0) {
        fail(ErrIo);
        reportError(ErrIo, "При сохранении %s"_866, fileName);
    }
    std::free(image);
    clearSections(0);
    state = 1;
    return status == 0 ? 1 : 0;
}

void ProjectFile::clearSections(int release) {
    for (SectionNode* node = sections; node;) {
        SectionNode* next = node->next;
        freeRecords(node);
        node->length = 0;
        if (release) delete node;
        node = next;
    }
    if (release) sections = nullptr;
    currentSection = nullptr;
    currentRecord = nullptr;
}

// ---- records, and the savers and loaders of the library sections ----


int addBytes(ProjectFile& project, std::uint16_t id, const void* data, std::uint16_t n) {
    RecordRef r;
    r.id = id;
    r.n = n;
    r.data = data;
    return project.addRecord(r);
}

int addWord(ProjectFile& project, std::uint16_t id, std::uint16_t value) {
    unsigned char two[2];
    set16(two, value);
    return addBytes(project, id, two, 2);
}

int addText(ProjectFile& project, std::uint16_t id, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    if (n > 0xFFFF) {
        project.fail(ErrOutOfRange);
        return 0;
    }
    return addBytes(project, id, text, static_cast<std::uint16_t>(n));
}

int addRect(ProjectFile& project, std::uint16_t id, std::int16_t a, std::int16_t b, std::int16_t c,
            std::int16_t d) {
    unsigned char eight[8];
    set16(eight, static_cast<std::uint16_t>(a));
    set16(eight + 2, static_cast<std::uint16_t>(b));
    set16(eight + 4, static_cast<std::uint16_t>(c));
    set16(eight + 6, static_cast<std::uint16_t>(d));
    return addBytes(project, id, eight, 8);
}

const unsigned char* recordBytes(const RecordRef& r) { return static_cast<const unsigned char*>(r.data); }

// The text of a record; a text without its NUL is a damaged file (nothing of it is used,
// and the file is not rewritten over what could not be read).
const char* recordText(ProjectFile& project, const RecordRef& r) {
    if (r.n == 0 || recordBytes(r)[r.n - 1] != 0) {
        project.fail(ErrBadFormat);
        project.state = 0;  // the file is left as it is
        return nullptr;
    }
    return static_cast<const char*>(r.data);
}

std::uint16_t recordWord(const RecordRef& r, int word) { return get16(recordBytes(r) + 2 * word); }

std::int16_t recordSigned(const RecordRef& r, int word) { return static_cast<std::int16_t>(recordWord(r, word)); }

namespace {

// History pairs in section 2: view state (6 + 6 bytes) and keyword text (6 + n bytes).
std::uint32_t pairSize(const HistoryRecord& h) {
    return 12 + headerBytes + (h.entry ? static_cast<std::uint32_t>(std::strlen(h.entry->text)) + 1 : 0);
}

}  // namespace

int saveToProject(LibrarySet& set, ProjectFile& project) {
    if (!project.selectSection(1, 1)) return 0;
    for (std::uint16_t i = 0; i < set.libraries.count(); ++i) {
        auto* library = static_cast<Library*>(set.libraries.itemAt(i));
        if (!addText(project, 1, library->fileName.c_str())) return 0;
    }
    if (set.homeWord && *set.homeWord && !addText(project, 5, set.homeWord)) return 0;
    if (!project.selectSection(2, 1) || !addWord(project, 4, set.flags)) return 0;
    if (!(set.flags & LibrarySet::keepHistory)) return 1;
    if (!set.pushHistory()) return 0;
    // Only the newest records that keep the section below 65,536 bytes are written.
    std::uint16_t count = set.history.count(), start = count;
    std::uint32_t size = headerBytes + 2;
    while (start > 0) {
        auto* h = static_cast<HistoryRecord*>(set.history.itemAt(static_cast<std::uint16_t>(start - 1)));
        if (size + pairSize(*h) > maxSectionLength) break;
        size += pairSize(*h);
        --start;
    }
    for (std::uint16_t i = start; i < count; ++i) {
        auto* h = static_cast<HistoryRecord*>(set.history.itemAt(i));
        unsigned char six[6];
        for (int w = 0; w < 3; ++w) set16(six + 2 * w, h->viewState[w]);
        if (!addBytes(project, 2, six, 6)) return 0;
        if (h->entry ? !addText(project, 3, h->entry->text) : !addBytes(project, 3, nullptr, 0)) return 0;
    }
    return 1;
}

namespace {

// One library named by section 1; its status is taken at once, as a list file does.
// Returns false when the project must stop loading (the file is not a library).
bool openProjectLibrary(LibrarySet& set, ProjectFile& project, const char* name) {
    if (std::strlen(name) >= FullPathSize) {
        reportError(ErrOutOfRange, name);
        project.state = 0;
        return true;
    }
    Library* library = set.openLibrary(name, nullptr);
    if (!library) {
        // Not written at the end, so that its list of libraries is kept.
        printMessage("Ошибка инициализации %s"_866, name);
        project.state = 0;
        return true;
    }
    ErrorCode status = library->takeStatus();
    if (status != 0) reportError(status, "При инициализации %s"_866, name);
    if (status == ErrBadParameter) {
        project.state = 0;
        return false;
    }
    return true;
}

}  // namespace

int openProjectLibraries(LibrarySet& set, ProjectFile& project, RecordRef& r, bool& more) {
    more = false;
    if (!project.selectSection(1, 0)) return 0;
    more = project.readRecord(r);
    for (; more && r.id == 1; more = project.readRecord(r)) {
        const char* name = recordText(project, r);
        if (!name) return 0;
        if (!openProjectLibrary(set, project, name)) return 0;
    }
    return project.status == 0 ? 1 : 0;
}

int loadFromProject(LibrarySet& set, ProjectFile& project) {
    RecordRef r;
    bool more = false;
    if (!openProjectLibraries(set, project, r, more)) return 0;
    if (more && r.id == 5) {
        const char* word = recordText(project, r);
        if (!word) return 0;
        set.setHomeWord(word);
    }
    if (!set.loadAll()) return 0;
    if (!project.selectSection(2, 0)) return project.status == 0 ? 1 : 0;
    if (!project.readRecord(r)) return project.status == 0 ? 1 : 0;
    if (r.id == 4 && r.n == 2) set.flags = get16(recordBytes(r));
    if (!(set.flags & LibrarySet::keepHistory)) return 1;
    while (project.readRecord(r) && r.id == 2) {
        std::uint16_t view[3] = {0, 0, 0};
        if (r.n == 6)
            for (int w = 0; w < 3; ++w) view[w] = get16(recordBytes(r) + 2 * w);
        if (!project.readRecord(r) || r.id != 3) break;
        KeywordEntry* entry = nullptr;
        if (r.n) {
            const char* text = recordText(project, r);
            if (!text) return 0;
            entry = set.findKeyword(text);
            if (!entry) continue;  // the keyword is gone: the pair is skipped
        }
        for (int w = 0; w < 3; ++w) set.current.viewState[w] = view[w];
        set.current.entry = entry;
        if (!set.pushHistory()) break;
    }
    if (project.status) return 0;
    set.popHistory();
    return 1;
}
