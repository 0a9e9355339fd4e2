// DOS file names over the host tree: resolution, find-first, drive and directory, PATH search.
#include "platform/files/dosfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

unsigned char dosUpper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);
    if (c == 0xF1 || c == 0xF3) return static_cast<unsigned char>(c - 1);
    return c;
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string folded(const std::string& s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(dosUpper(static_cast<unsigned char>(c)));
    return out;
}

std::string hostCwd() {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string joinHost(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool isDirectory(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0;
}

// Directory listings, kept because a case-folded name would otherwise read its whole
// directory on every lookup. A listing serves while the directory's device, inode, mtime
// and ctime are those it was read under; one read while the directory may still change
// within its clock tick is used once and not kept.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    std::vector<std::string> names;                     // byte order, without "." and ".."
    std::unordered_map<std::string, std::size_t> first;  // folded name -> first of names
};

std::unordered_map<std::string, Listing> listings;  // by host directory
Listing unsettled;                                   // the last listing too young to keep
// Names are resolved on scanning threads too; the listings are read and kept under this.
std::mutex listingsMutex;
constexpr std::size_t maxListings = 64;

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// True when a change after start cannot leave the stamp t as it is: t lies more than a clock
// tick before start where stamps keep fractions of a second, more than the coarsest whole
// seconds (2 s) where they seem not to.
bool settled(const timespec& t, const timespec& start) {
    const std::int64_t margin = t.tv_nsec == 0 ? 2'000'000'000 : 50'000'000;
    return nanoseconds(t) + margin < nanoseconds(start);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool describes(const Listing& l, const struct stat& st) {
    return l.device == st.st_dev && l.inode == st.st_ino && sameTime(l.modified, st.st_mtim) &&
           sameTime(l.changed, st.st_ctim);
}

// The entries of dir, whose stat (taken before) is st; nullptr when it cannot be listed.
// The pointer holds until the next call; the caller holds listingsMutex.
const Listing* listingOf(const std::string& dir, const struct stat& st) {
    auto kept = listings.find(dir);
    if (kept != listings.end()) {
        if (describes(kept->second, st)) return &kept->second;
        listings.erase(kept);
    }
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return nullptr;
    Listing l;
    l.device = st.st_dev;
    l.inode = st.st_ino;
    l.modified = st.st_mtim;
    l.changed = st.st_ctim;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        l.names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(l.names.begin(), l.names.end());
    l.first.reserve(l.names.size());
    for (std::size_t i = 0; i < l.names.size(); ++i) l.first.emplace(folded(l.names[i]), i);
    if (!settled(st.st_mtim, started) || !settled(st.st_ctim, started)) {
        unsettled = std::move(l);
        return &unsettled;
    }
    if (listings.size() >= maxListings) listings.clear();
    return &listings.emplace(dir, std::move(l)).first->second;
}

// False when a listing kept for dir, still as the directory stands (st), shows that no entry
// has exactly this spelling: the host need not be asked then. "." and ".." are in no listing.
bool mayBeSpelled(const std::string& dir, const struct stat& st, const std::string& component) {
    if (component == "." || component == "..") return true;
    const std::lock_guard<std::mutex> lock(listingsMutex);
    const auto kept = listings.find(dir);
    if (kept == listings.end() || !describes(kept->second, st)) return true;
    return std::binary_search(kept->second.names.begin(), kept->second.names.end(), component);
}

// How matchComponent found its spelling, for a recall (below): by the exact spelling, or
// from a kept listing that holds no entry of the exact spelling, which the directory's
// identity then answers for as long as it lasts.
struct HowMatched {
    bool exact = false;
    bool kept = false;  // from a kept listing without the exact spelling
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
};

// The host spelling of one component in dir (whose stat is st): exact first, then the
// first case-folded match in byte order. entry gets the stat of what was found; known is
// false when it cannot be taken (a dangling link).
bool matchComponent(const std::string& dir, const struct stat& st, const std::string& component,
                    std::string& spelling, struct stat& entry, bool& known, HowMatched* how = nullptr) {
    if (mayBeSpelled(dir, st, component) && stat(joinHost(dir, component).c_str(), &entry) == 0) {
        spelling = component;
        known = true;
        if (how) how->exact = true;
        return true;
    }
    bool listed = false, hit = false;
    {
        const std::lock_guard<std::mutex> lock(listingsMutex);
        if (const Listing* l = listingOf(dir, st)) {
            listed = true;
            const auto first = l->first.find(folded(component));
            hit = first != l->first.end();
            if (hit) spelling = l->names[first->second];
            if (how && hit && l != &unsettled && !std::binary_search(l->names.begin(), l->names.end(), component))
                *how = {false, true, l->device, l->inode, l->modified, l->changed};
        }
    }
    if (!listed) return false;
    if (!hit) {
        // "LIB." names LIB, as on DOS, unless a host name keeps the dot.
        if (component.size() > 1 && component.back() == '.' && component != "..")
            return matchComponent(dir, st, component.substr(0, component.size() - 1), spelling,
                                  entry, known);
        return false;
    }
    known = stat(joinHost(dir, spelling).c_str(), &entry) == 0;
    return true;
}

// A created name keeps its spelling unless it has no lower-case Latin letter.
std::string createdSpelling(const std::string& component) {
    if (std::any_of(component.begin(), component.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return component;
    std::string out(component);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return out;
}

// Splits off a drive prefix; false when it names a drive other than C:.
bool takeDrive(const char*& name) {
    if (name[0] != '\0' && name[1] == ':') {
        if (dosUpper(static_cast<unsigned char>(name[0])) != 'C') return false;
        name += 2;
    }
    return true;
}

std::vector<std::string> components(const char* rest) {
    std::vector<std::string> parts;
    std::string piece;
    for (const char* p = rest;; ++p) {
        if (*p == '\0' || isSeparator(*p)) {
            if (!piece.empty()) parts.push_back(piece);
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return parts;
}

// Packs broken-down local time; clamps to the range the packed date can hold.
void packTm(const std::tm& t, std::uint16_t& time, std::uint16_t& date) {
    int year = t.tm_year + 1900;
    if (year < 1980) {
        time = 0;
        date = (0 << 9) | (1 << 5) | 1;
        return;
    }
    if (year > 2107) {
        time = (23 << 11) | (59 << 5) | 29;
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | std::min(t.tm_sec, 59) / 2);
    date = static_cast<std::uint16_t>((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

// Fills the entry for a host path, whose stat is taken unless given; false when it cannot
// be examined. Without readOnly the read-only bit is left clear, unasked.
bool describe(const std::string& host, const std::string& spelling, FindData& found,
              const struct stat* taken = nullptr, bool readOnly = true) {
    struct stat st;
    if (taken) st = *taken;
    else if (stat(host.c_str(), &st) != 0) return false;
    std::uint8_t attrib = 0;
    if (S_ISDIR(st.st_mode)) attrib |= AttrDirectory;
    if (!spelling.empty() && spelling[0] == '.') attrib |= AttrHidden;
    // Write bits too: the superuser may write anything, yet a file without them is read-only.
    if (readOnly && ((st.st_mode & 0222) == 0 || access(host.c_str(), W_OK) != 0)) attrib |= AttrReadOnly;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attrib |= AttrSystem;
    found.attrib = attrib;
    dosPackTime(st.st_mtime, found.time, found.date);
    found.size = static_cast<std::uint32_t>(st.st_size);
    found.name = folded(spelling);
    return true;
}

bool wanted(std::uint8_t attrib, std::uint8_t mask) {
    return (attrib & (AttrHidden | AttrSystem | AttrDirectory) & ~mask) == 0;
}

bool hasWildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// '*' any run, '?' one character or none at the end of the part. Dynamic programming over
// (pattern suffix, name suffix), one row per pattern character from the end: time is the
// product of the lengths, however many stars.
bool matchPart(const char* p, const char* pe, const char* s, const char* se) {
    const std::size_t n = static_cast<std::size_t>(se - s);
    // below[j]: the pattern after the current character matches s + j.
    static std::vector<char> below, row;
    below.assign(n + 1, 0);
    below[n] = 1;
    row.resize(n + 1);
    for (const char* q = pe; q-- > p;) {
        if (*q == '*') {
            char any = 0;
            for (std::size_t j = n + 1; j-- > 0;) row[j] = any = static_cast<char>(any | below[j]);
        } else if (*q == '?') {
            for (std::size_t j = 0; j < n; ++j) row[j] = below[j + 1];
            row[n] = below[n];
        } else {
            const unsigned char want = dosUpper(static_cast<unsigned char>(*q));
            for (std::size_t j = 0; j < n; ++j)
                row[j] = static_cast<char>(below[j + 1] && dosUpper(static_cast<unsigned char>(s[j])) == want);
            row[n] = 0;
        }
        below.swap(row);
    }
    return below[0] != 0;
}

}  // namespace

std::string dosFormOf(const std::string& hostPath) {
    std::string out = "C:";
    for (const std::string& part : components(hostPath.c_str())) {
        out += '\\';
        out += folded(part);
    }
    if (out.size() == 2) out += "\\";
    return out;
}

namespace {

// The host path of a name (its drive taken off) spelled exactly as given, with its stat:
// every component then exists as spelled, which the walk below would take first at each
// step, so one stat answers for the whole name. False where it does not exist as spelled
// or holds "." or ".." (taken by the walk's own rule, not the host's).
bool asSpelled(const char* name, const std::vector<std::string>& parts, std::string& hostPath, struct stat& st) {
    std::string path = isSeparator(name[0]) ? std::string() : hostCwd();
    for (const std::string& part : parts) {
        if (part == "." || part == "..") return false;
        if (path != "/") path += '/';
        path += part;
    }
    if (path.empty()) path = "/";
    if (stat(path.c_str(), &st) != 0) return false;
    hostPath = std::move(path);
    return true;
}

// Recalls: a name from the root that needed listings, with the host path it led to and the
// identity of each directory whose kept listing chose a spelling. While each of those
// directories has that identity its entries are those listed, so the walk would choose the
// same spellings; the components taken by their exact spelling are there as long as the
// host path is. A recall thus gives the walk's answer with a stat of each such directory
// and one of the path, and is dropped at the first difference. Recalls are made by the
// walk, and may come from a run before (dosTakeRecall).
struct RecalledDirectory {
    std::size_t length = 0;  // the directory is the host path's first length bytes ("/": 1)
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
};
struct Recall {
    std::string host;
    std::vector<RecalledDirectory> directories;
};
std::unordered_map<std::string, Recall> recalls;  // by the name as given; under listingsMutex
constexpr std::size_t maxRecalls = 1 << 14;
// Within a batch (DosNameBatch) a directory found as recalled is not asked again.
int batches = 0;
std::unordered_map<std::string, RecalledDirectory> batchChecked;

bool sameDirectory(const RecalledDirectory& d, const struct stat& st) {
    return d.device == st.st_dev && d.inode == st.st_ino && sameTime(d.modified, st.st_mtim) &&
           sameTime(d.changed, st.st_ctim);
}

bool sameRecalled(const RecalledDirectory& a, const RecalledDirectory& b) {
    return a.device == b.device && a.inode == b.inode && sameTime(a.modified, b.modified) &&
           sameTime(a.changed, b.changed);
}

// The walk's answer for name from its recall, while every directory it depends on is as it
// was; st gets the stat of the path.
bool recalled(const char* name, std::string& hostPath, struct stat& st) {
    Recall recall;
    {
        const std::lock_guard<std::mutex> lock(listingsMutex);
        const auto found = recalls.find(name);
        if (found == recalls.end()) return false;
        recall = found->second;
    }
    bool holds = true;
    for (const RecalledDirectory& d : recall.directories) {
        const std::string dir = recall.host.substr(0, d.length);
        if (batches > 0) {
            const std::lock_guard<std::mutex> lock(listingsMutex);
            const auto checked = batchChecked.find(dir);
            if (checked != batchChecked.end() && sameRecalled(checked->second, d)) continue;
        }
        struct stat ds;
        if (stat(dir.c_str(), &ds) != 0 || !sameDirectory(d, ds)) {
            holds = false;
            break;
        }
        if (batches > 0) {
            const std::lock_guard<std::mutex> lock(listingsMutex);
            batchChecked[dir] = d;
        }
    }
    if (holds && stat(recall.host.c_str(), &st) == 0) {
        hostPath = std::move(recall.host);
        return true;
    }
    const std::lock_guard<std::mutex> lock(listingsMutex);
    recalls.erase(name);
    return false;
}

void keepRecall(const char* name, Recall recall) {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    if (recalls.size() >= maxRecalls) recalls.clear();
    recalls[name] = std::move(recall);
}

// dosResolve; st gets the stat of what the path names when known is set.
bool resolve(const char* name, std::string& hostPath, bool forCreate, struct stat& st, bool& known) {
    if (name == nullptr || *name == '\0') return false;
    const char* const given = name;
    if (!takeDrive(name)) return false;
    if (recalled(given, hostPath, st)) {
        known = true;
        return true;
    }
    const std::vector<std::string> parts = components(name);
    if (asSpelled(name, parts, hostPath, st)) {
        known = true;
        return true;
    }
    // Only a name from the root can be recalled: another depends on the current directory.
    bool recallable = isSeparator(name[0]);
    Recall recall;
    std::string path = isSeparator(name[0]) ? "/" : hostCwd();
    known = stat(path.c_str(), &st) == 0;  // st is of path while known
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == ".") {
            recallable = false;
            continue;
        }
        if (part == "..") {
            recallable = false;
            std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
            known = stat(path.c_str(), &st) == 0;
            continue;
        }
        if (!known || !S_ISDIR(st.st_mode)) return false;
        const struct stat directory = st;
        std::string spelling;
        HowMatched how;
        if (!matchComponent(path, directory, part, spelling, st, known, &how)) {
            if (!(last && forCreate)) return false;
            spelling = createdSpelling(part);
            known = false;
        }
        if (how.kept)
            recall.directories.push_back({path.size(), how.device, how.inode, how.modified, how.changed});
        else if (!how.exact)
            recallable = false;
        path = joinHost(path, spelling);
    }
    if (!forCreate && !known) return false;
    if (recallable && known && !recall.directories.empty()) {
        recall.host = path;
        keepRecall(given, std::move(recall));
    }
    hostPath = path;
    return true;
}

}  // namespace

bool dosResolve(const char* name, std::string& hostPath, bool forCreate) {
    struct stat st;
    bool known = false;
    return resolve(name, hostPath, forCreate, st, known);
}

bool dosNameFromRoot(const char* name) {
    if (name[0] != '\0' && name[1] == ':') name += 2;
    return isSeparator(name[0]);
}

void dosForgetListings() {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    listings.clear();
    unsettled = Listing{};
    // Recalls stay: each is checked against its directories whenever it is used, and a change
    // made after their listings were read shows in their times. A batch asks again.
    batchChecked.clear();
}

std::size_t dosKeptListings() {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    return listings.size();
}

namespace {

// A recall's bytes: "R1", the name and the host path (each a u16 length and its bytes),
// the directories (a u8 count; each its length u16, device, inode u64, and modification
// and change times as seconds and nanoseconds, i64 each). Little-endian.
constexpr char recallMagic[2] = {'R', '1'};

void putNumber(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

bool takeNumber(std::string_view& in, std::uint64_t& v, int bytes) {
    if (in.size() < static_cast<std::size_t>(bytes)) return false;
    v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    in.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
}

bool takeText(std::string_view& in, std::string& text) {
    std::uint64_t n = 0;
    if (!takeNumber(in, n, 2) || in.size() < n) return false;
    text.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

void putTime(std::string& out, const timespec& t) {
    putNumber(out, static_cast<std::uint64_t>(t.tv_sec), 8);
    putNumber(out, static_cast<std::uint64_t>(t.tv_nsec), 8);
}

bool takeTime(std::string_view& in, timespec& t) {
    std::uint64_t sec = 0, nsec = 0;
    if (!takeNumber(in, sec, 8) || !takeNumber(in, nsec, 8) || nsec >= 1'000'000'000) return false;
    t.tv_sec = static_cast<time_t>(sec);
    t.tv_nsec = static_cast<long>(nsec);
    return true;
}

}  // namespace

bool dosRecall(const char* name, std::string& bytes) {
    std::string host;
    struct stat st;
    bool known = false;
    if (!resolve(name, host, false, st, known)) return false;
    Recall recall;
    {
        const std::lock_guard<std::mutex> lock(listingsMutex);
        const auto found = recalls.find(name);
        if (found == recalls.end()) return false;
        recall = found->second;
    }
    if (std::strlen(name) > 0xFFFF || recall.host.size() > 0xFFFF || recall.directories.size() > 0xFF) return false;
    bytes.assign(recallMagic, 2);
    putNumber(bytes, std::strlen(name), 2);
    bytes += name;
    putNumber(bytes, recall.host.size(), 2);
    bytes += recall.host;
    putNumber(bytes, recall.directories.size(), 1);
    for (const RecalledDirectory& d : recall.directories) {
        putNumber(bytes, d.length, 2);
        putNumber(bytes, static_cast<std::uint64_t>(d.device), 8);
        putNumber(bytes, static_cast<std::uint64_t>(d.inode), 8);
        putTime(bytes, d.modified);
        putTime(bytes, d.changed);
    }
    return true;
}

void dosTakeRecall(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.substr(0, 2) != std::string_view(recallMagic, 2)) return;
    bytes.remove_prefix(2);
    std::string name;
    Recall recall;
    std::uint64_t count = 0;
    if (!takeText(bytes, name) || !takeText(bytes, recall.host) || !takeNumber(bytes, count, 1)) return;
    // Only what the walk could have made: a host path from the root, each directory a
    // prefix of it that ends a component, in order.
    if (!dosNameFromRoot(name.c_str()) || recall.host.empty() || recall.host[0] != '/' || count == 0) return;
    std::size_t previous = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        RecalledDirectory d;
        std::uint64_t length = 0, device = 0, inode = 0;
        if (!takeNumber(bytes, length, 2) || !takeNumber(bytes, device, 8) || !takeNumber(bytes, inode, 8) ||
            !takeTime(bytes, d.modified) || !takeTime(bytes, d.changed))
            return;
        if (length == 0 || length >= recall.host.size() || length <= previous ||
            (length > 1 && recall.host[length] != '/') || (length == 1 && i != 0))
            return;
        previous = length;
        d.length = length;
        d.device = static_cast<dev_t>(device);
        d.inode = static_cast<ino_t>(inode);
        recall.directories.push_back(d);
    }
    if (!bytes.empty()) return;
    const std::lock_guard<std::mutex> lock(listingsMutex);
    if (recalls.size() >= maxRecalls) recalls.clear();
    recalls.emplace(name, std::move(recall));
}

DosNameBatch::DosNameBatch() {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    ++batches;
}

DosNameBatch::~DosNameBatch() {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    if (--batches == 0) batchChecked.clear();
}

bool dosFullName(const char* name, std::string& dosName, bool forCreate) {
    std::string host;
    if (!dosResolve(name, host, forCreate)) return false;
    dosName = dosFormOf(host);
    return true;
}

namespace {

// One component of the host directory dir (whose stat is st) as a distinct name writes it.
std::string distinctComponent(const std::string& dir, const struct stat& st, const std::string& spelling) {
    const std::string upper = folded(spelling);
    if (upper == spelling) return upper;
    std::string found;
    struct stat entry;
    bool known = false;
    if (matchComponent(dir, st, upper, found, entry, known) && found == spelling) return upper;
    return spelling;
}

std::string realDirectory(const std::string& host) {
    char* real = realpath(host.c_str(), nullptr);
    if (!real) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

bool dosDistinctName(const char* name, std::string& dosName) {
    std::string host;
    if (!dosResolve(name, host)) return false;
    const std::size_t slash = host.rfind('/');
    if (host == "/" || slash == std::string::npos) {
        dosName = dosFormOf(host);
        return true;
    }
    std::string parent = realDirectory(slash == 0 ? std::string("/") : host.substr(0, slash));
    if (parent.empty()) return false;
    std::vector<std::string> parts = components(parent.c_str());
    parts.push_back(host.substr(slash + 1));
    std::string out = "C:", at = "/";
    for (const std::string& part : parts) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0) return false;
        out += '\\';
        out += distinctComponent(at, st, part);
        at = joinHost(at, part);
    }
    dosName = out;
    return true;
}

bool dosTwoFiles(const char* a, const char* b) {
    std::string hostA, hostB;
    struct stat stA, stB;
    if (!dosResolve(a, hostA) || !dosResolve(b, hostB) || stat(hostA.c_str(), &stA) != 0 ||
        stat(hostB.c_str(), &stB) != 0)
        return false;
    return stA.st_dev != stB.st_dev || stA.st_ino != stB.st_ino;
}

bool dosWildcardMatch(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*") == 0) return true;  // as "*.*"
    const char* pd = std::strrchr(pattern, '.');
    const char* nd = std::strrchr(name, '.');
    const char* pEnd = pattern + std::strlen(pattern);
    const char* nEnd = name + std::strlen(name);
    const char* pNameEnd = pd ? pd : pEnd;
    const char* nNameEnd = nd ? nd : nEnd;
    if (!matchPart(pattern, pNameEnd, name, nNameEnd)) return false;
    const char* pExt = pd ? pd + 1 : pEnd;
    const char* nExt = nd ? nd + 1 : nEnd;
    return matchPart(pExt, pEnd, nExt, nEnd);
}

namespace {

// find-first of one name without wildcards, the read-only bit asked only when readOnly.
bool findOne(const char* pattern, const char* base, std::uint8_t attrib, FindData& found, bool readOnly) {
    // "." and ".." are no entries to report. The name is resolved as a whole, so that one
    // that exists as spelled, or is recalled, is found by its stats alone.
    if (std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return false;
    std::string host;
    struct stat entry;
    bool known = false;
    if (!resolve(pattern, host, false, entry, known)) return false;
    const std::size_t slash = host.rfind('/');
    found.hostDirectory = slash == 0 ? std::string("/") : host.substr(0, slash);
    return describe(host, host.substr(slash + 1), found, &entry, readOnly) && wanted(found.attrib, attrib);
}

const char* lastComponent(const char* pattern) {
    const char* base = pattern;
    for (const char* p = pattern; *p; ++p)
        if (isSeparator(*p) || (p == pattern + 1 && *p == ':')) base = p + 1;
    return base;
}

}  // namespace

bool dosFindFile(const char* name, std::uint8_t attrib, FindData& found) {
    found.pending.clear();
    found.wanted = attrib;
    if (name == nullptr || *name == '\0') return false;
    const char* base = lastComponent(name);
    if (*base == '\0' || hasWildcard(base)) return dosFindFirst(name, attrib, found);
    return findOne(name, base, attrib, found, false);
}

bool dosFindFirst(const char* pattern, std::uint8_t attrib, FindData& found) {
    found.pending.clear();
    found.wanted = attrib;
    if (pattern == nullptr || *pattern == '\0') return false;
    const char* base = lastComponent(pattern);
    if (*base == '\0') return false;
    if (!hasWildcard(base)) return findOne(pattern, base, attrib, found, true);
    std::string dirName = base == pattern ? std::string(".") : std::string(pattern, base);
    if (dirName.size() == 2 && dirName[1] == ':') dirName.push_back('.');
    std::string dir;
    struct stat st;
    bool known = false;
    if (!resolve(dirName.c_str(), dir, false, st, known) || !S_ISDIR(st.st_mode)) return false;
    found.hostDirectory = dir;
    {
        const std::lock_guard<std::mutex> lock(listingsMutex);
        if (const Listing* l = listingOf(dir, st))
            for (auto name = l->names.rbegin(); name != l->names.rend(); ++name)
                if (dosWildcardMatch(base, name->c_str())) found.pending.push_back(*name);
    }
    return dosFindNext(found);
}

bool dosFindNext(FindData& found) {
    while (!found.pending.empty()) {
        std::string spelling = std::move(found.pending.back());
        found.pending.pop_back();
        if (describe(joinHost(found.hostDirectory, spelling), spelling, found) &&
            wanted(found.attrib, found.wanted))
            return true;
    }
    return false;
}

void dosPackTime(std::time_t when, std::uint16_t& time, std::uint16_t& date) {
    std::tm t{};
    if (localtime_r(&when, &t) == nullptr) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    packTm(t, time, date);
}

int dosGetDrive() { return DriveC; }

bool dosSetDrive(int drive) { return drive == DriveC; }

std::string dosCurrentDirectory() { return dosFormOf(hostCwd()); }

bool dosChangeDirectory(const char* name) {
    std::string host;
    if (!dosResolve(name, host) || !isDirectory(host)) return false;
    return chdir(host.c_str()) == 0;
}

std::string dosSaveDirectory() { return hostCwd(); }

bool dosRestoreDirectory(const std::string& saved) { return chdir(saved.c_str()) == 0; }

bool dosMakeDirectory(const char* name) {
    std::string host;
    if (!dosResolve(name, host, true) || exists(host)) return false;
    dosForgetListings();
    return mkdir(host.c_str(), 0777) == 0;
}

bool dosRemoveDirectory(const char* name) {
    std::string host;
    if (!dosResolve(name, host) || !isDirectory(host)) return false;
    dosForgetListings();
    return rmdir(host.c_str()) == 0;
}

bool dosSearchPath(const char* name, std::string& fullName) {
    if (name == nullptr || *name == '\0') return false;
    if (dosFullName(name, fullName)) return true;
    const bool absolute = isSeparator(name[0]) || (name[0] != '\0' && name[1] == ':');
    const char* path = std::getenv("PATH");
    if (absolute || path == nullptr) return false;
    const std::string value(path);
    const char separator = value.find(';') != std::string::npos ? ';' : ':';
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(separator, start);
        if (end == std::string::npos) end = value.size();
        const std::string entry = value.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        const std::string candidate = entry + "\\" + name;
        if (dosFullName(candidate.c_str(), fullName)) return true;
    }
    return false;
}

bool hostPathExists(const char* hostPath) { return hostPath && *hostPath && exists(hostPath); }

HostPlace hostPlace(const char* hostPath) {
    struct stat st;
    if (stat(hostPath, &st) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR: return HostPlace::missing;
        case ELOOP: return HostPlace::symlinkLoop;
        case EACCES: return HostPlace::noAccess;
        default: return HostPlace::unusable;
        }
    }
    if (!S_ISDIR(st.st_mode)) return HostPlace::notDirectory;
    return access(hostPath, X_OK) == 0 ? HostPlace::directory : HostPlace::noAccess;
}
