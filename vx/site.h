// vx html: the libraries of a run as a static web site, read in a browser with no server:
// an index page with a search that filters as one types (and a full-text mode), one page per
// source with an anchor per keyword, references as links, SOURCE:LINE as links.
#pragma once
#include <string>
#include <string_view>

class VxRun;

struct SiteOptions {
    std::string directory;  // host path of the site
    // The link of a keyword's SOURCE:LINE with {path} (the source relative to its library's
    // directory) and {line} filled in; empty for a file:// link to the source itself.
    std::string sourceUrl;
};

// Writes the site of the run's libraries, open and loaded whole, into options.directory:
// only into a directory that is new, empty or an earlier site; only the files whose bytes
// changed; and removes the files of the earlier site that no longer belong to it. Says what
// it wrote on standard output. The status: 0, or 2 when the directory is refused or a file
// cannot be written (said).
int writeSite(VxRun& run, const SiteOptions& options);

// Text for an HTML page: & < > " ' as entities.
std::string htmlEscaped(std::string_view utf8);
// The anchor of a keyword (its UTF-8 form): "k-" and the keyword, each ASCII byte but a letter,
// a digit, '_' and '-' written as '.' and two hex digits, so that it is one word in a URL and
// an attribute, and the same keyword always gives the same anchor.
std::string anchorId(std::string_view utf8Keyword);
// The path of a source as its library names it: relative to the library's directory when it
// lies below it, else absolute. Both are host paths.
std::string sourcePathInLibrary(const std::string& libraryHostPath, const std::string& sourceHostPath);
// The link of SOURCE:LINE: the pattern with {path} and {line} filled in (the path as a URL
// path, its bytes beyond a URL's percent-encoded), or a file:// link to the absolute path.
std::string sourceLink(const std::string& pattern, const std::string& path, const std::string& absolutePath, long line);
