// file: URIs and host paths.
#pragma once
#include <string>

// "file:///tmp/a%20b.c" -> "/tmp/a b.c"; empty for another scheme.
std::string pathOfUri(const std::string& uri);
// "/tmp/a b.c" -> "file:///tmp/a%20b.c".
std::string uriOfPath(const std::string& path);
// "/tmp/a b.c" -> "/tmp/a%20b.c": every byte but ASCII letters, digits and "/-._~" as %XX.
std::string percentEncoded(const std::string& path);
