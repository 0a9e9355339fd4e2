// A directory of the target's own, current for the whole run, filled before every input with
// the files a command line or a list file may name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "fuzz/fuzz_support.h"
#include "platform/terminal/clipboard.h"

namespace fuzzsupport {

// The files, by the names the seed inputs use: sources in two markings, a specification,
// list files of libraries and of sources, a setup file and a library.
//   a.src   "<!-- ~alpha~" declarations, CR LF     c.pas   "(* @unit@" declarations
//   pas.spc the marking of c.pas                    libs.lst lib.qz and a missing name
//   srcs.lst a.src, c.pas and a comment             view.ini a setup naming lib.qz
//   lib.qz  a.src scanned under the default marking
class Place {
public:
    explicit Place(const char* prefix) : space_(prefix) {
        // The clipboard of -b; the terminal's would be asked through /dev/tty.
        setMemoryClipboard("alpha");
        writeSources();
        {
            LibrarySet set(sink_);
            if (Library* library = set.openLibrary(space_.dos("lib.qz").c_str(), &defaultSpecification)) {
                library->status = 0;
                updateSource(*library, space_.dos("a.src").c_str());
            }
        }
        library_ = contents(space_.root() / "lib.qz");
        if (library_.size() <= libraryHeaderSize) std::abort();
    }

    // Every file as at start, nothing else in the directory.
    void reset() {
        space_.clear();
        writeSources();
        space_.write("lib.qz", library_);
    }

    const Workspace& space() const { return space_; }
    // Aborts unless every file but the library has its bytes of the start.
    void checkTextsUntouched() const {
        for (const auto& [leaf, bytes] : texts)
            if (contents(space_.root() / leaf) != bytes) std::abort();
    }

private:
    static constexpr std::pair<const char*, std::string_view> texts[] = {
        {"a.src", "<!-- ~alpha~ ~beta~\r\nalpha text\r\n<!-- #alpha#\r\n<!-- ~gamma~\r\n<!-- #gamma#\r\n"},
        {"c.pas", "(* @unit@\nunit text\n(* $unit$\n"},
        {"pas.spc", "; Pascal sources\r\nBeginMark = (*\r\nKeyWordON=@\r\nKeyWordOFF=$\r\nRefComment=Units\r\n"},
        {"libs.lst", "lib.qz\r\nnone.qz\r\n"},
        {"srcs.lst", "; sources\na.src\nc.pas\n"},
        {"view.ini", "[Setup project]\r\nProject=VIEW.VXP\r\n\r\n[RefLibrary]\r\nRefBook=LIB.QZ\r\nLastKey=alpha\r\n"},
    };

    void writeSources() const {
        for (const auto& [leaf, bytes] : texts) space_.write(leaf, bytes);
    }

    Workspace space_;
    QuietSink sink_;
    std::string library_;
};

}  // namespace fuzzsupport
