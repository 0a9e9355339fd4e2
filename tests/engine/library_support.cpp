// Shared fixture of the library tests.
#include "tests/engine/library_support.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace libtest {

// The text is copied into a string of the same list that other reported lines go to, so a test
// sees entries and messages in one sequence and may free the entry afterwards.
int LineSink::putEntry(const KeywordEntry& entry) {
    lines.emplace_back(keywordText(entry));
    return 1;
}

std::vector<std::string> reportLines(ErrorCode code, const std::string& subject) {
    // The prefix is in CP866 because the comparison is byte for byte; errorText supplies the rest,
    // so rewording a message breaks no test.
    return {"", "********************", subject, std::string("Ошибка: "_866) + errorText(code)};
}

std::string word(std::uint16_t v) {
    // The braces matter: they make a string of two characters, where parentheses would mean a
    // count and a fill character. 0x1234 gives the bytes 34 12.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string dword(std::uint32_t v) { return word(v & 0xFFFF) + word(v >> 16); }

namespace {
std::string field(const char* text, std::size_t width) {
    // A text that fills the width gets no NUL; a shorter one is padded with zeros by the resize.
    std::string f(text, std::min(std::strlen(text), width));
    f.resize(width, '\0');
    return f;
}
}  // namespace

std::string specImage(const char* beginMark, char on, char off, const char* comment) {
    // 16 + 1 + 1 + 46 makes the 64 bytes of a packed specification.
    return field(beginMark, 16) + on + off + field(comment, 46);
}

Specification makeSpec(const char* beginMark, char on, char off, const char* comment) {
    Specification s;
    // strncpy below stops one byte short of each field, so the last NUL comes from this memset.
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.BeginMark, beginMark, 15);
    s.KeyWordON = on;
    s.KeyWordOFF = off;
    std::strncpy(s.RefComment, comment, 45);
    return s;
}

std::string headerImage(std::uint16_t keywordCount, std::uint16_t sourceCount, const std::string& spec,
                        std::uint16_t damage, const char* magic, std::uint16_t signature) {
    // The offsets other tests patch follow from this order: version at 4, specification at 10 to
    // 73, damage word at 74, reserved bytes from 76, 90 bytes in all.
    std::string h = std::string(magic, 2) + word(signature) + word(0x0104) + word(keywordCount) +
                    word(sourceCount) + spec + word(damage) + std::string(14, '\0');
    return h;
}

std::string sourceImage(const std::string& name, std::uint16_t time, std::uint16_t date, std::uint32_t size) {
    std::string n = name;
    // The name starts at byte 8 of the 88-byte entry. A name of 80 bytes or more is cut and leaves
    // no NUL.
    n.resize(80, '\0');
    return word(time) + word(date) + dword(size) + n;
}

std::string recordImage(std::uint16_t sourceIndex, std::uint32_t position, std::uint16_t hash,
                        const std::string& text) {
    // Nine fixed bytes, then the text without a NUL, so "alpha" makes a record of 14 bytes. The
    // length must fit the single byte at offset 8.
    return word(sourceIndex) + dword(position) + word(hash) + static_cast<char>(text.size()) + text;
}

std::string LibraryTest::dos(const std::string& leaf) const {
    std::string name = leaf;
    for (char& c : name) c = static_cast<char>(dosUpper(static_cast<unsigned char>(c)));
    return dosFormOf(root.string()) + "\\" + name;
}

std::string LibraryTest::host(const std::string& leaf) const {
    std::string name = leaf;
    // Only A to Z are lowered, so a leaf with other letters keeps them as given.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return (root / name).string();
}

void LibraryTest::put(const std::string& leaf, const std::string& bytes) const { vxtest::writeFile(host(leaf), bytes); }

std::string LibraryTest::bytes(const std::string& leaf) const { return vxtest::readFile(host(leaf)); }

bool LibraryTest::exists(const std::string& leaf) const { return fs::exists(host(leaf)); }

std::unique_ptr<Library> LibraryTest::open(const std::string& leaf, const Specification* spec,
                                           std::uint16_t number) {
    // The library keeps working with the fixture's sink and collection. Its close may still save
    // entries from keywords, so a test destroys the library before it clears the collection.
    return std::unique_ptr<Library>(Library::open(sink, keywords, number, dos(leaf).c_str(), spec, holding));
}

std::vector<std::string> LibraryTest::takeLines() {
    std::vector<std::string> lines;
    lines.swap(sink.lines);
    return lines;
}

std::vector<std::string> LibraryTest::texts(std::uint16_t number) const {
    std::vector<std::string> out;
    for (CollectionIterator it(keywords, false); it.valid(); it.next()) {
        // Libraries share the collection, so entries of other numbers are stepped over and the
        // relative order of the rest is kept.
        auto* e = static_cast<const KeywordEntry*>(it.current());
        if (e->libraryNumber == number) out.emplace_back(e->text);
    }
    return out;
}

// Returns the first match, or null if there is none. The entry still belongs to keywords and is
// gone once that is cleared.
const KeywordEntry* LibraryTest::entry(const std::string& text, std::uint16_t number) const {
    for (CollectionIterator it(keywords, false); it.valid(); it.next()) {
        auto* e = static_cast<const KeywordEntry*>(it.current());
        if (e->libraryNumber == number && text == e->text) return e;
    }
    return nullptr;
}

}  // namespace libtest
