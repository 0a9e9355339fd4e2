// The directory a site is written into: taken only when it is new, empty or an earlier site
// (its marker file lists the files that site wrote, with their sizes and hashes), so that a
// site can never be scattered over a directory of other files nor remove any of them.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

class VxRun;

// The marker file of a site: its first line, then "HASH SIZE NAME" for each file of the site.
inline constexpr const char* siteMarkerName = ".vx-html";

class SiteDirectory {
public:
    explicit SiteDirectory(VxRun& run) : run_(run) {}

    // Takes the directory at the host path (made when missing). False, said with status 2,
    // when it is no directory, or one that holds files and no marker of a site.
    bool open(const std::string& hostPath);
    // A file of the site with these bytes, written (and said) when the earlier site did not
    // write these very bytes or the file is gone. False, said, when it cannot be written.
    bool put(const std::string& name, std::string_view bytes);
    // Removes the files of the earlier site that this one has not put (and says so), writes
    // the marker and says the counts. False, said, when something could not be done.
    bool finish();

    long written() const { return written_; }
    long removed() const { return removed_; }

private:
    struct Kept {
        std::uint64_t hash = 0;
        std::uint64_t size = 0;
    };
    std::string pathOf(const std::string& name) const { return directory_ + "/" + name; }
    bool readMarker(const std::string& bytes);

    VxRun& run_;
    std::string directory_;
    std::map<std::string, Kept> earlier_;  // what the earlier site wrote, by name
    std::map<std::string, Kept> now_;      // what this one has put
    long written_ = 0, removed_ = 0;
};

// FNV-1a over the bytes: tells a file the site wrote from one it did not.
std::uint64_t siteHash(std::string_view bytes);
