// The builder's specification file: marking rules read into a Specification record.
#pragma once

class MessageSink;
struct Specification;

// Reads the settings of the file into record, key by key; every key named but not set
// correctly is reported to messages with the value that stays. Returns &record, or null (record
// untouched) when the file cannot be opened.
//
// Example file (each line ends in CR LF or LF):
//   ; Pascal sources
//   BeginMark = (*
//   KeyWordON=@
//   KeyWordOFF=$
//   RefComment=Unit library
Specification* readSpecification(MessageSink& messages, const char* fileName, Specification& record);
