// The project file (.VXP): a tagged container of sections and records, the library sections'
// savers and loaders, and the helpers that make and take its records.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"

class LibrarySet;
class MessageSink;
class RecordFile;

// One record handed to addRecord or filled by readRecord. After readRecord, data points
// into the project's buffer and stays valid until the next readRecord or selectSection.
struct RecordRef {
    std::uint16_t id = 0;
    std::uint16_t n = 0;           // data length; texts count their NUL
    const void* data = nullptr;
};

// A section is selected to read its records from the file, or to queue new ones for writing.
enum class SectionMode { read, write };

// File layout (little-endian):
//   header   "VX" 0xFF70 version(0x0104) bufferSize        8 bytes
//   section  tag(2) length(4) records...                   one after another to the end
//   record   tag(2) id(2) n(2) data(n)                     fill their section exactly
// Example: 02 00 | 0A 00 00 00 | 02 00 04 00 02 00 | 03 00  = section 2 holding the
// flags record (id 4, n 2, flags 3).
class ProjectFile : public Object, public StatusField {
public:
    ~ProjectFile() override;

    int selectSection(std::uint16_t tag, SectionMode mode);
    int readRecord(RecordRef& record);
    int addRecord(const RecordRef& record);
    // Writes the sections that have records queued, whole: the file is replaced only once
    // every byte of the new one is written, and stays as it was when that fails (ErrIo).
    int saveProject();
    // Drops every queued record and sets every section length to 0; release drops the
    // section table too.
    void clearSections(bool release);

    std::uint16_t bufferSize() const;
    // Whether the file is written at close (saveProject does nothing otherwise).
    bool writesAtClose() const { return writeAtClose_; }
    const RecordFile* stream() const { return stream_.get(); }
    // The file stays as it is: nothing is written at close.
    void leaveUnwritten() { writeAtClose_ = false; }
    // Sets status and reports it with the file name.
    void fail(ErrorCode code);
    // Where the project reports; setMessages sends it elsewhere from now.
    MessageSink& messages() const { return *messages_; }
    void setMessages(MessageSink& messages) { messages_ = &messages; }

private:
    // A record queued for writing; its tag is its section's.
    struct QueuedRecord {
        std::uint16_t id = 0;
        std::vector<unsigned char> data;  // n bytes
    };
    struct SectionNode {
        std::uint16_t tag = 0xFFFF;         // 0xFFFF: the empty entry of a new file, never written
        std::uint32_t length = 0;           // bytes of the records, the 6 header bytes not counted
        std::vector<QueuedRecord> records;  // queued for writing
    };
    static constexpr std::size_t noSection = static_cast<std::size_t>(-1);

    friend ProjectFile* openProject(MessageSink& messages, const char* name);
    explicit ProjectFile(MessageSink& messages);
    ErrorCode open();
    ErrorCode takeHeader();
    ErrorCode readSectionTable(bool exists);
    bool appendSection(std::uint16_t tag);
    bool startReading(const SectionNode& section, std::uint64_t offset);
    bool bufferReady();
    bool makeImage(std::vector<unsigned char>& image) const;
    SectionNode* current() { return current_ < sections_.size() ? &sections_[current_] : nullptr; }
    int fill(std::uint16_t k);
    void refuse(ErrorCode code);  // fails the project and leaves the file as it is
    void damaged();  // what is read does not fit: ErrBadFormat, and the file is left as it is

    MessageSink* messages_;
    std::unique_ptr<RecordFile> stream_;
    std::string fileName_;
    std::vector<unsigned char> buffer_;  // empty until the header is read
    std::uint16_t bufferPos_ = 0;
    bool writeAtClose_ = false;
    std::array<unsigned char, 8> header_{};  // as in the file
    std::vector<SectionNode> sections_;      // in the order of the file
    std::size_t current_ = noSection;        // the section selected last

    // Reading: how far the selected section has been consumed, and the bytes of it that
    // the buffer holds (the buffer is filled from the file as the section is read).
    std::uint32_t sectionUsed_ = 0;   // record bytes of the section handed out so far
    std::uint16_t bufferFill_ = 0;    // valid bytes in the buffer
    std::uint32_t fileOffset_ = 0;    // data offset of the next byte read
};

// Opens or creates the project; null only when the object itself cannot be allocated.
// Failures are reported to messages and left in status, and such a project is never written.
ProjectFile* openProject(MessageSink& messages, const char* name);

// Sections 1 and 2: libraries, home word, flags and history.
int saveToProject(LibrarySet& set, ProjectFile& project);
int loadFromProject(LibrarySet& set, ProjectFile& project);
// The first part of loadFromProject: opens the libraries section 1 names into set, in their
// order, and leaves r at the record after them (more: whether there is one). 0 when the
// project cannot be read or names a file that is no library.
int openProjectLibraries(LibrarySet& set, ProjectFile& project, RecordRef& r, bool& more);
// Records of the selected section: a word, a text with its NUL, a rectangle of four words,
// bytes as they are. A text longer than a record can hold fails the project (ErrOutOfRange).
int addBytes(ProjectFile& project, std::uint16_t id, const void* data, std::uint16_t n);
int addWord(ProjectFile& project, std::uint16_t id, std::uint16_t value);
int addText(ProjectFile& project, std::uint16_t id, const char* text);
int addRect(ProjectFile& project, std::uint16_t id, std::int16_t a, std::int16_t b, std::int16_t c,
            std::int16_t d);
const unsigned char* recordBytes(const RecordRef& r);
std::uint16_t recordWord(const RecordRef& r, int word);
std::int16_t recordSigned(const RecordRef& r, int word);
// The text of a record; a text without its NUL is a damaged file: null, and the project is
// failed and left as it is.
const char* recordText(ProjectFile& project, const RecordRef& r);

// The largest section data the 16-bit buffer size can describe.
inline constexpr std::uint32_t maxSectionLength = 0xFFFF;
