// Inputs of a lookup: the word rule, the word at a line and column, the clipboard word, list files.
#pragma once
#include <cstdint>

class MessageSink;
class PtrList;

// Three blanks, a tab, then , . / ' ; [ ] - = \ ~ ! @ # $ % ^ & * ( ) + | < > ? : " { } (35 bytes).
// The viewer keeps a copy with its two mark characters in the first two places so that marks
// part words.
inline constexpr char defaultWordDelimiters[36] = "   \t`,./';[]-=\\~!@#$%^&*()+|<>?:\"{}";

// Whether c separates words under the given set; the NUL always does.
bool isWordDelimiter(char c, const char* delimiters);

// Copies the word (or the single delimiter) at position (from 0) of text into out, which holds
// outSize bytes. Returns the count: 0 for an empty text, outSize when the word was too long
// (out then holds outSize - 1 characters). out may be text itself.
int extractWord(const char* text, int position, char* out, int outSize, const char* delimiters);

// The word at line and column (both from 1) of a source file into word (limit bytes), words
// parted by delimiters. Returns 1 when a word of 1 to limit - 1 characters was found, else 0;
// a line past the end is reported to messages.
int wordAtPosition(MessageSink& messages, const char* sourceName, std::int32_t line, std::int32_t column, char* word, int limit,
                   const char* delimiters = defaultWordDelimiters);

// The first line of the clipboard's text into word (limit bytes); an error text stands there when
// the clipboard cannot give one. Returns 0 only when there is no clipboard service.
int clipboardWord(char* word, int limit);

// Appends the full, upper-cased path of every existing file named in a list file to list (a list
// of owned strings); reports to messages what cannot be taken.
void readListFile(MessageSink& messages, const char* name, PtrList& list);
