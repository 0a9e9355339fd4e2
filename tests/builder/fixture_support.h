// A directory with two marked sources and libraries built from them, for the vxbuild tests.
#pragma once
#include <string>
#include <vector>

#include "builder/vxbuild_support.h"

// a.asm declares alpha and beta on one line and Gamma; b.c declares delta. Both have CR LF
// line ends and a fixed modification time.
class SourceFixture {
public:
    SourceFixture();

    TempDir dir;
    std::string D;  // DOS form of the directory

    static const std::string asmText;
    static const std::string cText;

    // Byte offset of the line of text that contains what.
    static std::int32_t lineOffset(const std::string& text, const std::string& what);

    LibSource sourceA() const;  // as stored for a.asm
    LibSource sourceB() const;  // as stored for b.c

    // vxbuild -a NAME -u -s... with the given sources; asserts a clean run.
    void makeLibrary(const std::string& name, const std::vector<std::string>& sources);

    // Links of a.asm and b.c when both belong to one library in that order (a first).
    std::vector<LibKeyword> linksAB() const;

    // Output lines of `-kalpha`: banner lines, then the description.
    std::string alphaDescription(const std::string& library = "LIB.QZ") const;
    // The information block of a library (starts with its empty line).
    std::string info(const std::string& library, int keywords, const std::vector<std::string>& sources,
                     const LibSpec& spec = LibSpec()) const;
    // The keyword index as vxbuild lists it.
    static std::string index(const std::vector<std::string>& keywords);

private:
    static constexpr int minuteA = 10;  // a.asm was last written at 10:10:30 on 2024-03-15
    static constexpr int minuteB = 11;  // b.c at 10:11:30
};
