// Engine benchmark: build four libraries from a corpus, refresh one changed source, look a word up.
//
// engine_bench CORPUS WORK [libraries]   (CORPUS made by the corpus program)
// Runs, in this order and on the same files: grep -c, ctags (when it is there), the build of
// the libraries into WORK, the refresh of one library after one of its sources changed, and
// a lookup with every library open, the last in a process of its own for its peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/collection.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/dosfs.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts what the engine reports and drops the text, so the timed sections spend nothing on
// printing; putLine and putEntry share one counter.
class CountingSink : public MessageSink {
public:
    int putLine(const char*) override {
        ++lines;
        return 1;
    }
    int putEntry(const KeywordEntry&) override {
        ++lines;
        return 1;
    }
    int show() override { return 1; }
    long lines = 0;
};

// Absolute, normalized path in DOS form. The refresh depends on it: findSource is asked for the
// same spelling that updateSource was given during the build.
std::string dosName(const fs::path& p) { return dosFormOf(fs::absolute(p).lexically_normal().string()); }

fs::path libraryPath(const fs::path& work, int i) { return work / ("lib" + std::to_string(i) + ".qz"); }

std::vector<fs::path> corpusSources(const fs::path& corpus) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".asm" || e.path().extension() == ".ASM") out.push_back(e.path());
    // Directory order is unspecified; sorting gives each library the same block of sources on
    // every run over the same corpus.
    std::sort(out.begin(), out.end());
    return out;
}

// The sources of library i of n: consecutive blocks.
std::vector<fs::path> sourcesOf(const std::vector<fs::path>& all, int i, int n) {
    // Rounded up, so the last blocks may be short or empty: 5 sources in 4 libraries give per = 2
    // and blocks of 2, 2, 1 and 0. Clamping keeps block 3, which would start at 6, inside the
    // list. n must not be 0.
    std::size_t per = (all.size() + n - 1) / n;
    std::size_t from = std::min(all.size(), per * i), to = std::min(all.size(), per * (i + 1));
    return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to)};
}

// Peak resident memory of this process, from the VmHWM line of Linux's status file; atol skips the
// blanks after the 6-character label and stops at the unit. Without that file or line the result
// is -1.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Wall time of a shell command, start of the shell included. Flushing first keeps the benchmark's
// buffered text ahead of what the command prints. A non-zero status is printed, yet the time still
// counts.
double timed(const std::string& command) {
    std::fflush(stdout);
    auto start = Clock::now();
    int rc = std::system(command.c_str());
    double s = since(start);
    if (rc != 0) std::printf("  (command ended with %d: %s)\n", rc, command.c_str());
    return s;
}

int lookup(const fs::path& work, int libraries, const char* word) {
    CountingSink sink;
    currentSink = &sink;
    auto start = Clock::now();
    int found = 0;
    {
        auto* set = new LibrarySet;
        for (int i = 0; i < libraries; ++i) {
            Library* lib = set->openLibrary(dosName(libraryPath(work, i)).c_str(), nullptr);
            if (lib) lib->status = 0;
        }
        set->loadAll();
        double loaded = since(start);
        // showCurrent runs only after goToKeyword succeeded, and a failure of either counts as not
        // found. Both times run from start, so the reading part is their difference: loaded 0.20
        // and shown 0.25 print as 0.05.
        found = set->goToKeyword(word) && set->showCurrent(sink, false);
        double shown = since(start);
        std::printf("lookup of %s: %s, %ld lines; open+load+sort %.3f s, find+read %.3f s, total %.3f s; "
                    "%d keywords; peak memory %.1f MB\n",
                    word, found ? "found" : "NOT FOUND", sink.lines, loaded, shown - loaded, shown,
                    set->keywords.count(), peakKilobytes() / 1024.0);
        delete set;
    }
    currentSink = nullptr;
    return found ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--lookup") == 0)
        return lookup(argv[2], argc > 4 ? std::atoi(argv[4]) : 4, argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_bench CORPUS WORK [libraries]\n");
        return 2;
    }
    fs::path corpus = argv[1], work = argv[2];
    int libraries = argc > 3 ? std::atoi(argv[3]) : 4;
    fs::create_directories(work);
    auto all = corpusSources(corpus);
    std::uintmax_t bytes = 0;
    for (const auto& p : all) bytes += fs::file_size(p);
    double mb = bytes / 1e6;
    std::printf("corpus: %zu sources, %.1f MB\n", all.size(), mb);

    std::string dir = fs::absolute(corpus).string();
    double grep = timed("grep -c '<!--' '" + dir + "'/*.[aA][sS][mM] > /dev/null");
    std::printf("grep -c '<!--':        %7.3f s  %8.1f MB/s\n", grep, mb / grep);
    double ctags = 0;
    // The pipeline's status is that of grep, so 0 means Universal Ctags answered. Otherwise ctags
    // stays 0, which also drops the ratio at the end.
    if (std::system("ctags --version 2>/dev/null | grep -q 'Universal Ctags'") == 0) {
        fs::path tags = work / "tags";
        ctags = timed("ctags --languages=-all --langdef=vxref --langmap=vxref:.asm.ASM --languages=vxref "
                      "'--regex-vxref=/<!--[ \t]*~([^~]+)~/\\1/k,keyword/' -f '" + tags.string() + "' -R '" +
                      dir + "'");
        long tagCount = 0;
        std::ifstream in(tags);
        for (std::string line; std::getline(in, line);) tagCount += line.empty() || line[0] != '!';
        std::printf("ctags (one regex):     %7.3f s  %8.1f MB/s  %ld tags\n", ctags, mb / ctags, tagCount);
    } else {
        std::printf("ctags: no Universal Ctags here\n");
    }

    CountingSink sink;
    currentSink = &sink;

    // Build: create every library and add its sources, as "vxbuild -u -s!list LIB" does.
    for (int i = 0; i < libraries; ++i) fs::remove(libraryPath(work, i));
    auto start = Clock::now();
    long keywords = 0;
    {
        auto* set = new LibrarySet;
        std::vector<Library*> libs;
        for (int i = 0; i < libraries; ++i) {
            // The specification lets openLibrary create the file, which was removed just above;
            // the later opens pass null because the library then exists.
            libs.push_back(set->openLibrary(dosName(libraryPath(work, i)).c_str(), &defaultSpecification));
            libs.back()->status = 0;
        }
        set->loadAll();
        for (int i = 0; i < libraries; ++i) {
            for (const auto& p : sourcesOf(all, i, libraries)) {
                libs[i]->updateSource(dosName(p).c_str());
                libs[i]->status = 0;
            }
            keywords += libs[i]->header.keywordCount;
        }
        // Deleting the set closes the libraries and writes them back, so it belongs to the build
        // time; the keyword counts have to be read before it.
        delete set;
    }
    double build = since(start);
    std::printf("build of %d libraries: %7.3f s  %8.1f MB/s  %ld keywords\n", libraries, build, mb / build, keywords);

    // Refresh: one source of the first library changes (a line in front of everything).
    fs::path changed = sourcesOf(all, 0, libraries).at(1);
    std::string original;
    {
        std::ifstream in(changed, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // clock starts. The extra line moves all the old text by 11 bytes.
    std::ofstream(changed, std::ios::binary) << "; changed\r\n" << original;
    start = Clock::now();
    double rescan = 0;
    std::uint16_t first = 0;
    {
        auto* set = new LibrarySet;
        Library* lib = set->openLibrary(dosName(libraryPath(work, 0)).c_str(), nullptr);
        lib->status = 0;
        set->loadAll();
        first = lib->header.keywordCount;
        auto scan = Clock::now();
        SourceEntry record;
        int index = lib->findSource(dosName(changed).c_str(), record);
        if (index >= 0 && lib->sourceChanged(static_cast<std::uint16_t>(index), record))
            lib->updateSource(record.fileName);
        // The sort has to follow the rescan, which adds links out of order, and its time is
        // counted with it.
        set->sortKeywords();
        rescan = since(scan);
        delete set;
    }
    double refresh = since(start);
    // Puts the source back byte for byte for the next run; library 0 keeps the index of the
    // changed text until it is built again.
    std::ofstream(changed, std::ios::binary) << original;
    std::printf("refresh of a library of %u keywords, one source changed: %.3f s "
                "(rescan and sort %.3f s; open, load, save the rest)\n",
                first, refresh, rescan);
    currentSink = nullptr;

    // Lookup in a fresh process, so that its peak memory is its own.
    std::string word;
    {
        // The last non-empty line wins; in a corpus from the generator that is the last keyword of
        // the last source.
        std::ifstream in(corpus / "words.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) word = line;
    }
    std::string self = fs::absolute(argv[0]).string();
    double lookupTotal = timed("'" + self + "' --lookup '" + fs::absolute(work).string() + "' '" + word + "' " +
                               std::to_string(libraries));
    std::printf("lookup process, start to end: %.3f s\n", lookupTotal);
    // Above 1 the build was slower than ctags: 3 s against 2 s prints 1.50.
    if (ctags > 0) std::printf("build / ctags: %.2f\n", build / ctags);
    return 0;
}
