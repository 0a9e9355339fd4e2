// The directory of a site: refused unless new, empty or an earlier site; files written when
// their bytes changed; the earlier site's files that no longer belong removed, no others.
#include "vx/sitedir.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/text/cp866.h"
#include "vx/run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view markerLine = "vx html site";

// A name the site may own: a file of the directory itself, never a path out of it (a marker
// edited by hand must not make the site remove anything else).
bool plainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool readWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The bytes reach the file through a temporary one beside it and a rename, so that a run cut
// short never leaves half a page under the page's name.
bool writeWhole(const std::string& path, std::string_view bytes, std::string& failure) {
    const std::string temporary = path + ".vx-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            failure = "";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        failure = ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

std::uint64_t siteHash(std::string_view bytes) {
    // Eight bytes a step: the pages of a large site are hundreds of megabytes.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
    h ^= h >> 33;
    return h * 0xC4CEB9FE1A85EC53ull;
}

bool SiteDirectory::readMarker(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line != markerLine) return false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Kept kept;
        std::string name;
        fields >> std::hex >> kept.hash >> std::dec >> kept.size;
        if (!fields || fields.get() != ' ' || !std::getline(fields, name) || !plainName(name)) continue;
        earlier_[name] = kept;
    }
    return true;
}

bool SiteDirectory::open(const std::string& hostPath) {
    directory_ = hostPath;
    const std::string shown = run_.shown(hostPath);
    std::error_code ec;
    const fs::file_status state = fs::status(hostPath, ec);
    if (!fs::exists(state)) {
        fs::create_directories(hostPath, ec);
        if (ec) {
            run_.error(shown, VxRun::text("не создаётся"_866) + ": " + ec.message());
            return false;
        }
        return true;
    }
    if (!fs::is_directory(state)) {
        run_.error(shown, VxRun::text("не каталог"_866));
        return false;
    }
    std::string marker;
    if (fs::is_regular_file(pathOf(siteMarkerName), ec) && readWhole(pathOf(siteMarkerName), marker) &&
        readMarker(marker))
        return true;
    if (!fs::is_empty(hostPath, ec) || ec) {
        run_.error(shown, VxRun::text("каталог не пуст и сделан не vx html: сайт туда не пишется"_866));
        return false;
    }
    return true;
}

void SiteDirectory::put(const std::string& name, std::string_view bytes) {
    const Kept kept{siteHash(bytes), bytes.size()};
    bool same = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        now_[name] = kept;
        const auto earlier = earlier_.find(name);
        same = earlier != earlier_.end() && earlier->second.hash == kept.hash && earlier->second.size == kept.size;
    }
    std::error_code ec;
    if (same && fs::file_size(pathOf(name), ec) == kept.size && !ec) return;
    std::string failure;
    const bool wrote = writeWhole(pathOf(name), bytes, failure);
    std::lock_guard<std::mutex> hold(lock_);
    if (wrote) {
        written_.insert(name);
        return;
    }
    // Not the site's file now: the next run writes it again.
    now_.erase(name);
    failed_[name] = failure;
}

bool SiteDirectory::finish() {
    bool done = failed_.empty();
    for (const auto& [name, failure] : failed_)
        run_.error(run_.shown(pathOf(name)), VxRun::text("не записывается"_866) + (failure.empty() ? "" : ": " + failure));
    for (const std::string& name : written_) run_.out().line(VxRun::format("записан %s"_866, {name}));
    for (const auto& [name, kept] : earlier_) {
        if (now_.count(name) || failed_.count(name)) continue;
        std::error_code ec;
        // Only a file is ever the site's: a directory put there under its name stays.
        if (fs::is_regular_file(fs::symlink_status(pathOf(name), ec)) && !fs::remove(pathOf(name), ec)) {
            run_.error(run_.shown(pathOf(name)), VxRun::text("не удаляется"_866) + ": " + ec.message());
            now_[name] = kept;  // still the site's: the next run tries again
            done = false;
            continue;
        }
        ++removed_;
        run_.out().line(VxRun::format("удалён %s"_866, {name}));
    }
    std::string marker = std::string(markerLine) + "\n";
    for (const auto& [name, kept] : now_) {
        char fields[48];
        std::snprintf(fields, sizeof fields, "%016llx %llu ", static_cast<unsigned long long>(kept.hash),
                      static_cast<unsigned long long>(kept.size));
        marker += fields + name + "\n";
    }
    std::string failure;
    if (!writeWhole(pathOf(siteMarkerName), marker, failure)) {
        run_.error(run_.shown(pathOf(siteMarkerName)),
                   VxRun::text("не записывается"_866) + (failure.empty() ? "" : ": " + failure));
        return false;
    }
    run_.out().line(VxRun::format("%s: записано файлов %s из %s, удалено %s"_866,
                                  {run_.shown(directory_), std::to_string(written_.size()), std::to_string(now_.size()),
                                   std::to_string(removed_)}));
    return done;
}
