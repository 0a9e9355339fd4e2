// The project file container (sections of tagged records through one buffer), and the savers
// and loaders of its library sections.
#include "engine/project.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/text/cp866.h"
#include "platform/files/doshandle.h"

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

}  // namespace

ProjectFile::ProjectFile(MessageSink& messages) : messages_(&messages) {}

std::uint16_t ProjectFile::bufferSize() const { return get16(header_.data() + 6); }

void ProjectFile::fail(ErrorCode code) {
    status = code;
    reportError(*messages_, code, shownName(*messages_, fileName_).c_str());
}

void ProjectFile::refuse(ErrorCode code) {
    fail(code);
    leaveUnwritten();
}

void ProjectFile::damaged() { refuse(ErrBadFormat); }

ProjectFile* openProject(MessageSink& messages, const char* name) {
    auto* project = new (std::nothrow) ProjectFile(messages);
    if (!project) return nullptr;
    try {
        project->fileName_ = name;
    } catch (const std::bad_alloc&) {
        project->status = ErrNoMemory;
        reportError(messages, ErrNoMemory, shownName(messages, name).c_str());
        return project;
    }
    if (const ErrorCode code = project->open()) {
        project->refuse(code);
        return project;
    }
    project->status = 0;
    project->writeAtClose_ = true;
    return project;
}

// Opens the file, made first when there is none, and reads its header and section table:
// 0, or the code the project is refused with.
ErrorCode ProjectFile::open() {
    bool exists = fileExists(fileName_.c_str());
    unsigned char* h = header_.data();
    if (!exists) {
        h[0] = 'V';
        h[1] = 'X';
        set16(h + 2, projectSignature);
        set16(h + 4, projectVersion);
        set16(h + 6, newBufferSize);
        // Made whole under its name, or not at all: a crash leaves no empty project.
        const int made = dosCreateWhole(fileName_.c_str(), h, static_cast<unsigned>(header_.size()));
        if (made < 0) return ErrNotFound;
        exists = made == 0;  // made meanwhile by another process: read as it is
    }
    ManagedFile* file = openExisting(fileName_.c_str(), OpenReadWrite | OpenBinary, PermRead | PermWrite);
    if (!file) return ErrNotFound;
    try {
        stream_ = std::make_unique<RecordFile>(file, 1, 8);
    } catch (const std::bad_alloc&) {
        clearfLink(file);
        return ErrNoMemory;
    }
    // The header is read and written from a position past it (the stream goes back there).
    ensureOpen(file);
    stream_->seek(0, SeekStart);
    if (exists) {
        if (const ErrorCode code = takeHeader()) return code;
    }
    if (!bufferReady()) return ErrNoMemory;
    return readSectionTable(exists);
}

ErrorCode ProjectFile::takeHeader() {
    unsigned char* h = header_.data();
    if (!stream_->readHeader(h)) return ErrBadFormat;
    if (h[0] != 'V' || h[1] != 'X' || get16(h + 2) != projectSignature) return ErrBadParameter;
    if (get16(h + 4) < projectVersion) {
        // Older files keep no buffer size: the whole data is the largest a section can be.
        const std::int32_t total = stream_->recordCount();
        set16(h + 4, projectVersion);
        set16(h + 6, static_cast<std::uint16_t>(total < 0 ? 0 : total > 0xFFFF ? 0xFFFF : total));
    }
    return ErrOk;
}

// One entry per section header, one after another to the end of the data, which they must
// fill exactly; a new file gets the one empty entry. An entry is kept even when its header
// cannot be read.
ErrorCode ProjectFile::readSectionTable(bool exists) {
    const std::int32_t count = exists ? stream_->recordCount() : 0;
    const std::uint64_t total = count < 0 ? 0 : static_cast<std::uint64_t>(count);
    std::uint64_t p = 0;
    do {
        try {
            sections_.emplace_back();
        } catch (const std::bad_alloc&) {
            return ErrNoMemory;
        }
        if (!exists) break;
        SectionNode& section = sections_.back();
        unsigned char six[headerBytes];
        ensureOpen(stream_->file);
        if (stream_->seek(static_cast<std::int32_t>(p), SeekStart) != static_cast<std::int32_t>(p) ||
            stream_->readRecords(six, headerBytes) != headerBytes)
            return ErrBadFormat;
        section.tag = get16(six);
        section.length = get32(six + 2);
        p += headerBytes + static_cast<std::uint64_t>(section.length);
    } while (p < total);
    return p == total ? ErrOk : ErrBadFormat;
}

ProjectFile::~ProjectFile() {
    if (stream_) saveProject();
}

int ProjectFile::selectSection(std::uint16_t tag, SectionMode mode) {
    std::uint64_t offset = 0;
    std::size_t index = 0;
    for (; index < sections_.size() && sections_[index].tag != tag; ++index)
        offset += headerBytes + static_cast<std::uint64_t>(sections_[index].length);
    if (mode == SectionMode::write) {
        if (index == sections_.size() && !appendSection(tag)) return 0;
        sections_[index].length = 0;
    } else if (index == sections_.size() || !startReading(sections_[index], offset)) {
        return 0;
    }
    sections_[index].records.clear();
    current_ = index;
    return 1;
}

bool ProjectFile::appendSection(std::uint16_t tag) {
    try {
        sections_.push_back(SectionNode{tag, 0, {}});
    } catch (const std::bad_alloc&) {
        refuse(ErrNoMemory);
        return false;
    }
    return true;
}

// Fills the buffer from the start of the section at this data offset, whose header must be
// the one of its entry.
bool ProjectFile::startReading(const SectionNode& section, std::uint64_t offset) {
    if (!stream_ || buffer_.empty()) return false;
    if (!bufferReady()) {
        refuse(ErrNoMemory);
        return false;
    }
    ensureOpen(stream_->file);
    if (offset > 0x7FFFFFFF || stream_->seek(static_cast<std::int32_t>(offset), SeekStart) !=
                                   static_cast<std::int32_t>(offset)) {
        damaged();
        return false;
    }
    const std::int32_t got = stream_->readRecords(buffer_.data(), bufferSize());
    if (got < headerBytes || get16(buffer_.data()) != section.tag || get32(buffer_.data() + 2) != section.length) {
        damaged();
        return false;
    }
    bufferFill_ = static_cast<std::uint16_t>(got);
    bufferPos_ = headerBytes;
    fileOffset_ = static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(got);
    sectionUsed_ = 0;
    return true;
}

// The buffer holds buffer-size bytes; records added since it was made may have raised that
// size. False when there is no memory for it.
bool ProjectFile::bufferReady() {
    if (buffer_.size() > bufferSize()) return true;
    try {
        buffer_.reserve(bufferSize() + 1u);  // just that: resize alone may take twice as much
        buffer_.resize(bufferSize() + 1u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Makes k unread bytes available at bufferPos, moving the rest to the front and reading on.
int ProjectFile::fill(std::uint16_t k) {
    if (bufferPos_ + k <= bufferFill_) return 1;
    if (k > bufferSize()) {
        damaged();  // a record longer than any section the buffer is meant for
        return 0;
    }
    if (!bufferReady()) {
        refuse(ErrNoMemory);
        return 0;
    }
    std::uint16_t unread = static_cast<std::uint16_t>(bufferFill_ - bufferPos_);
    std::memmove(buffer_.data(), buffer_.data() + bufferPos_, unread);
    bufferFill_ = unread;
    bufferPos_ = 0;
    ensureOpen(stream_->file);
    if (stream_->seek(static_cast<std::int32_t>(fileOffset_), SeekStart) != static_cast<std::int32_t>(fileOffset_)) {
        damaged();
        return 0;
    }
    while (bufferFill_ < k) {
        std::int32_t got = stream_->readRecords(buffer_.data() + bufferFill_,
                                                static_cast<std::uint16_t>(bufferSize() - bufferFill_));
        if (got <= 0) {
            damaged();  // the data ends inside the record
            return 0;
        }
        bufferFill_ = static_cast<std::uint16_t>(bufferFill_ + got);
        fileOffset_ += static_cast<std::uint32_t>(got);
    }
    return 1;
}

int ProjectFile::readRecord(RecordRef& record) {
    const SectionNode* section = current();
    if (!section || buffer_.empty() || sectionUsed_ >= section->length) return 0;
    std::uint32_t left = section->length - sectionUsed_;
    if (left < headerBytes) {
        damaged();
        return 0;
    }
    if (!fill(headerBytes)) return 0;
    const unsigned char* p = buffer_.data() + bufferPos_;
    if (get16(p) != section->tag) return 0;
    std::uint16_t id = get16(p + 2), n = get16(p + 4);
    std::uint32_t size = headerBytes + static_cast<std::uint32_t>(n);
    if (size > left || size > bufferSize()) {
        damaged();
        return 0;
    }
    if (!fill(static_cast<std::uint16_t>(size))) return 0;
    record.id = id;
    record.n = n;
    record.data = buffer_.data() + bufferPos_ + headerBytes;
    bufferPos_ = static_cast<std::uint16_t>(bufferPos_ + size);
    sectionUsed_ += size;
    return 1;
}

int ProjectFile::addRecord(const RecordRef& record) {
    SectionNode* section = current();
    if (!section) return 0;
    std::uint32_t length = section->length + headerBytes + record.n;
    if (length > maxSectionLength) {
        // The buffer size is 16-bit: no section may reach 65,536 bytes.
        fail(ErrOutOfRange);
        return 0;
    }
    try {
        const auto* bytes = static_cast<const unsigned char*>(record.data);
        QueuedRecord queued{record.id, {}};
        if (record.n) queued.data.assign(bytes, bytes + record.n);
        section->records.push_back(std::move(queued));
    } catch (const std::bad_alloc&) {
        refuse(ErrNoMemory);
        return 0;
    }
    section->length = length;
    if (length > bufferSize()) set16(header_.data() + 6, static_cast<std::uint16_t>(length));
    return 1;
}

// The whole file as it is written: the header, then the sections that have records queued.
// False when there is no memory for it.
bool ProjectFile::makeImage(std::vector<unsigned char>& image) const {
    std::uint64_t total = header_.size();
    for (const SectionNode& section : sections_)
        if (!section.records.empty()) total += headerBytes + static_cast<std::uint64_t>(section.length);
    if (total > 0xFFFFFFFFu) return false;
    try {
        image.resize(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* p = std::copy(header_.begin(), header_.end(), image.data());
    for (const SectionNode& section : sections_) {
        if (section.records.empty()) continue;
        set16(p, section.tag);
        set32(p + 2, section.length);
        p += headerBytes;
        for (const QueuedRecord& r : section.records) {
            set16(p, section.tag);
            set16(p + 2, r.id);
            set16(p + 4, static_cast<std::uint16_t>(r.data.size()));
            p = std::copy(r.data.begin(), r.data.end(), p + headerBytes);
        }
    }
    return true;
}

int ProjectFile::saveProject() {
    if (!writeAtClose_ || !stream_) return 1;
    // The whole file is made in memory and takes the place of the old one only once all of
    // it is written: a full disk leaves the project as it was.
    std::vector<unsigned char> image;
    if (!bufferReady() || !makeImage(image)) {
        status = ErrNoMemory;
        reportError(*messages_, status, "При сохранении %s"_866, shownName(*messages_, fileName_).c_str());
        return 0;
    }
    if (dosReplaceWhole(fileName_.c_str(), image.data(), static_cast<unsigned>(image.size())) < 0) {
        fail(ErrIo);
        reportError(*messages_, ErrIo, "При сохранении %s"_866, shownName(*messages_, fileName_).c_str());
    }
    clearSections(false);
    writeAtClose_ = true;
    return status == 0 ? 1 : 0;
}

void ProjectFile::clearSections(bool release) {
    if (release) sections_.clear();
    for (SectionNode& section : sections_) {
        section.records.clear();
        section.length = 0;
    }
    current_ = noSection;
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
        project.leaveUnwritten();  // the file is left as it is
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
    if (!project.selectSection(1, SectionMode::write)) return 0;
    for (std::uint16_t i = 0; i < set.libraries.count(); ++i) {
        auto* library = static_cast<Library*>(set.libraries.itemAt(i));
        if (!addText(project, 1, library->fileName.c_str())) return 0;
    }
    if (set.homeWord && *set.homeWord && !addText(project, 5, set.homeWord)) return 0;
    if (!project.selectSection(2, SectionMode::write) || !addWord(project, 4, set.flags)) return 0;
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
    Library* library = set.openLibrary(name, nullptr);
    if (!library) {
        // Not written at the end, so that its list of libraries is kept.
        printWhole(set.messages(), "Ошибка инициализации %s"_866, shownName(set.messages(), name).c_str());
        project.leaveUnwritten();
        return true;
    }
    ErrorCode status = library->takeStatus();
    if (status != 0) reportError(set.messages(), status, "При инициализации %s"_866, shownName(set.messages(), name).c_str());
    if (status == ErrBadParameter) {
        project.leaveUnwritten();
        return false;
    }
    return true;
}

}  // namespace

int openProjectLibraries(LibrarySet& set, ProjectFile& project, RecordRef& r, bool& more) {
    more = false;
    if (!project.selectSection(1, SectionMode::read)) return 0;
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
    if (!project.selectSection(2, SectionMode::read)) return project.status == 0 ? 1 : 0;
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
