// The builder's two reports about a library: the information block and the source listing.
#include "builder/reports.h"

#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/library.h"
#include "platform/text/cp866.h"

namespace {

// A stored name ends at its field's width even without a NUL in the file.
int nameLength(const SourceEntry& entry) {
    return static_cast<int>(fieldLength(entry.fileName, sizeof entry.fileName));
}

// A relative name shows as the full name it stands for.
void putName(MessageSink& messages, const Library& library, const SourceEntry& entry) {
    putText(messages, library.sourceName(entry).c_str());
}

}  // namespace

void printLibraryInfo(Library& library) {
    const LibraryHeader& h = library.header;
    const Specification& s = h.spec;
    MessageSink& messages = library.messages();
    printWhole(messages, "\n%s:", library.fileName.c_str());
    printMessage(messages, "Версия         %2d.%02d"_866, h.version / 256, h.version % 256);
    printMessage(messages, "Число КС:         %2d"_866, h.keywordCount);
    printMessage(messages, "Число источников: %2d"_866, h.sourceCount);
    printMessage(messages, "Маркировка описаний: %.*s"_866,
                 static_cast<int>(fieldLength(s.BeginMark, sizeof s.BeginMark)), s.BeginMark);
    printMessage(messages, "Начало объявления КС:%c"_866, s.KeyWordON);
    printMessage(messages, "Конец объявления КС: %c"_866, s.KeyWordOFF);
    printMessage(messages, "Комментарий:         %.*s"_866,
                 static_cast<int>(fieldLength(s.RefComment, sizeof s.RefComment)), s.RefComment);
    if (library.namesRelative()) putText(messages, localText("Имена источников:    относительно справочника"_866));
    SourceEntry entry{};
    for (std::uint16_t i = 0; i < h.sourceCount; ++i) {
        if (!library.sourceAt(i, entry)) {
            // Reported by sourceAt; a stale status would fail the library's next operation.
            library.status = 0;
            break;
        }
        putName(messages, library, entry);
    }
}

void printSourceListing(Library& library) {
    MessageSink& messages = library.messages();
    printWhole(messages, "Дамп %s"_866, library.fileName.c_str());
    SourceEntry entry{};
    for (std::uint16_t i = 0; i < library.header.sourceCount; ++i) {
        if (!library.sourceAt(i, entry)) {
            ErrorCode code = library.status;
            library.status = 0;
            reportError(messages, code, "%.*s", nameLength(entry), entry.fileName);
            break;
        }
        putName(messages, library, entry);
    }
}
