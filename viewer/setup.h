// The setup file: an INI text form of a project, its reader, writer and the section loaders.
#pragma once
#include "common/errors.h"

class LibrarySet;
class MessageSink;
class ViewerApp;

struct SetupKey {
    char* name = nullptr;   // owned
    char* value = nullptr;  // owned, null when the value is empty
    SetupKey* next = nullptr;
};

struct SetupSection {
    char* name = nullptr;   // owned
    SetupKey* keys = nullptr;
    SetupSection* next = nullptr;
};

// The reader, the writer and addKey report to messages; the loaders and savers to the set's
// messages, the view's to the application.
// Reads a setup file; null when it cannot be read (reported) or holds no section.
// Lines of any length are taken whole.
SetupSection* readSetup(MessageSink& messages, const char* name);
// Writes the chain from the given section on. A file that cannot be created is reported
// with ErrBadParameter, a short write with ErrIo; failure gives false and, when asked, the code.
bool writeSetup(MessageSink& messages, SetupSection* chain, const char* name, ErrorCode* failure = nullptr);
SetupSection* findSection(const char* name, SetupSection* chain);
SetupKey* findKey(const char* name, SetupSection* section);
SetupSection* addSection(const char* name, SetupSection* chain);
bool addKey(MessageSink& messages, const char* name, const char* value, SetupSection* section);
void freeSetup(SetupSection* chain);

// Section "RefLibrary".
bool loadFromSetup(LibrarySet& set, SetupSection* chain);
bool saveToSetup(LibrarySet& set, SetupSection* chain);
// Sections "Area setting", "MarkKeyWord" and "Hotkey".
bool loadViewFromSetup(ViewerApp& app, SetupSection* chain);
bool saveViewToSetup(ViewerApp& app, SetupSection* chain);

// The value of the named key in the named section, or null.
const char* setupValue(SetupSection* chain, const char* section, const char* key);
