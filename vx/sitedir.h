// The directory a site is written into: taken only when it is new, empty or an earlier site
// (its marker file lists the files that site wrote, with their sizes and hashes), so that a
// site can never be scattered over a directory of other files nor remove any of them.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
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
    // A file of the site with these bytes, written when the earlier site did not write these
    // very bytes or the file is gone. Any thread may put files at once.
    void put(const std::string& name, std::string_view bytes);
    // Removes the files of the earlier site that this one has not put, writes the marker, and
    // says what was written and removed (by name) and the counts. False, said, when a file
    // could not be written or removed.
    bool finish();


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
    std::set<std::string> written_;
    std::map<std::string, std::string> failed_;  // name: the host's words, or empty
    long removed_ = 0;
    std::mutex lock_;                      // of the maps, for put
};

// A hash of the bytes: tells the file the site wrote from another.
std::uint64_t siteHash(std::string_view bytes);
