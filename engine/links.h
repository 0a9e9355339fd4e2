// Keeping a library's source table and links in step with the source files: a source scanned
// into its library, sources added, refreshed and deleted, the test of a changed source, and
// the merge of source tables. All over a Library and the scans of engine/scanner.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/scanner.h"

// What find-first looks for when it takes a source's time, date and size: files of any
// attribute, no directories.
inline constexpr std::uint8_t sourceAttributes = 0x27;

// Scans the source of record, at index (a new source: sourceCount), and links what it
// declares; isNew when the library does not list it yet. On return record holds what was
// written. A listed source that cannot be opened, or declares nothing now, leaves the table.
int scanSource(Library& library, SourceEntry& record, std::uint16_t index, bool isNew);
// The index of the source of the full name name (Library::namesSource), or -1; record holds
// the last entry read.
int findSource(Library& library, const char* name, SourceEntry& record);
// Adds the source of that full name, or drops its links and scans it again. A new source
// whose name fits its field in no form is refused (reportNameTooLong, ErrOutOfRange).
int updateSource(Library& library, const char* name);
// The report of a name that fits its field in no form, with ErrOutOfRange.
void reportNameTooLong(MessageSink& messages, const std::string& name);
// Drops every link of the library and scans every source again.
int refreshAll(Library& library);
// Removes a source and its links.
int deleteSource(Library& library, const char* name);
// Non-zero when the file of entry index, read into record, has another time, date or size
// than the entry, or cannot be found.
int sourceChanged(Library& library, std::uint16_t index, SourceEntry& record);
// Appends to target's source table every source of other it does not list yet, as the
// entries are (a relative name is stored again as target stores that source); the links
// follow with refreshAll. A repaired other is rescanned.
int mergeFrom(Library& target, Library& other);

// Lets library's scans take what ahead made while the object lives.
class ScanAheadScope {
public:
    ScanAheadScope(Library& library, const std::vector<std::string>& names);
    ~ScanAheadScope();
    ScanAheadScope(const ScanAheadScope&) = delete;
    ScanAheadScope& operator=(const ScanAheadScope&) = delete;

private:
    Library& library_;
    ScanAhead ahead_;
    ScanAhead* previous_;
};
