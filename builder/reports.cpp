// The builder's two reports about a library: the information block and the source listing.
#include "builder/reports.h"

#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "platform/text/cp866.h"

namespace {

// A stored name ends at its field's width even without a NUL in the file.
int nameLength(const SourceEntry& entry) {
    return static_cast<int>(fieldLength(entry.fileName, sizeof entry.fileName));
}

void putName(MessageSink& messages, const SourceEntry& entry) {
    char name[sizeof entry.fileName];
    copyBounded(name, entry.fileName, static_cast<std::size_t>(nameLength(entry)));
    putText(messages, name);
}

}  // namespace

void printLibraryInfo(Library& library) {
    const LibraryHeader& h = library.header;
    const Specification& s = h.spec;
    MessageSink& messages = library.messages();
    printMessage(messages, "\n%s:", library.fileName.c_str());
    printMessage(messages, "Версия         %2d.%02d"_866, h.version / 256, h.version % 256);
    printMessage(messages, "Число КС:         %2d"_866, h.keywordCount);
    printMessage(messages, "Число источников: %2d"_866, h.sourceCount);
    printMessage(messages, "Маркировка описаний: %.*s"_866,
                 static_cast<int>(fieldLength(s.BeginMark, sizeof s.BeginMark)), s.BeginMark);
    printMessage(messages, "Начало объявления КС:%c"_866, s.KeyWordON);
    printMessage(messages, "Конец объявления КС: %c"_866, s.KeyWordOFF);
    printMessage(messages, "Комментарий:         %.*s"_866,
                 static_cast<int>(fieldLength(s.RefComment, sizeof s.RefComment)), s.RefComment);
    SourceEntry entry{};
    for (std::uint16_t i = 0; i < h.sourceCount; ++i) {
        if (!library.sourceAt(i, entry)) {
            // Reported by sourceAt; a stale status would fail the library's next operation.
            library.status = 0;
            break;
        }
        putName(messages, entry);
    }
}

void printSourceListing(Library& library) {
    MessageSink& messages = library.messages();
    printMessage(messages, "Дамп %s"_866, library.fileName.c_str());
    SourceEntry entry{};
    for (std::uint16_t i = 0; i < library.header.sourceCount; ++i) {
        if (!library.sourceAt(i, entry)) {
            ErrorCode code = library.status;
            library.status = 0;
            reportError(messages, code, "%.*s", nameLength(entry), entry.fileName);
            break;
        }
        putName(messages, entry);
    }
}
