// The builder's two reports about a library: the information block and the source listing,
// both put to the library's messages.
#pragma once

class Library;

// An empty line, the file name, version, counts, the four marking values, the sources.
void printLibraryInfo(Library& library);

// "Дамп" and the full file name, then every stored source name; a source entry that cannot
// be read is reported and ends the listing.
void printSourceListing(Library& library);
