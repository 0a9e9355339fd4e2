// Engine benchmark: vxbuild and vxview beside the host's own tools on the same files, as ratios.
//
// engine_bench CORPUS WORK [--vxbuild PATH] [--vxview PATH] [--runs N]   (CORPUS made by the corpus program)
// For 1k, 20k, 50k and 200k keywords (the first sources of the corpus, in four libraries)
// it times, each the median of N runs of a process of its own: grep -c, cat and ctags over
// the sources; the build of the four libraries by vxbuild; lookups by vxbuild and readtags,
// and the floor of a lookup: one reading of every library's records with the load's checks
// (engine_bench --floor LIB...); vxview's start to its first screen, the index, beside less on
// the same index text, both on a terminal of the benchmark's own (bench/viewer_probe.h), and
// for the largest corpus the time of each key in the index and the full-text search (by a
// helper run of this program, engine_bench --search LIST WORD, as a search verb prints it,
// and in vxview) beside grep -c of the word. The detailed table is that of the largest corpus.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus_words.h"
#include "bench/measure.h"
#include "bench/viewer_probe.h"
#include "common/collection.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/search.h"
#include "engine/searchoutput.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int libraryCount = 4;

// Absolute, normalized path in DOS form. The refresh depends on it: findSource is asked for the
// same spelling that updateSource was given during the build.
std::string dosName(const fs::path& p) { return dosFormOf(fs::absolute(p).lexically_normal().string()); }

std::vector<fs::path> corpusSources(const fs::path& corpus) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".asm" || e.path().extension() == ".ASM") out.push_back(fs::absolute(e.path()));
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

void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
}

using namespace benchmeasure;

struct Scale {
    long keywords = 0;
    double megabytes = 0;
    Figure grep, cat, ctags, build, build2, grep2, lookup4, lookup1, floor4, floor1, readtags, notFound, info, refresh;
    // The full-text search of a fixed word (a rare one, a keyword's name; and a common one)
    // beside grep -c of it over the same sources; vxview's search from Enter to its list.
    Figure search, grepWord, searchCommon, grepCommon;
    std::string commonWord;
    long searchResults = 0, commonResults = 0;
    double viewerSearch = 0;
    long indexBytes = 0;
    viewerprobe::ViewerFigures viewer;
};

std::string vxview;                    // the viewer measured
std::vector<std::string> typedWords;  // typed into its index as the incremental search

Scale measureScale(const std::string& vxbuild, const std::vector<fs::path>& sources,
                   const std::string& word, const fs::path& work, bool detailed) {
    Scale s;
    fs::create_directories(work);
    for (const auto& p : sources) s.megabytes += static_cast<double>(fs::file_size(p)) / 1e6;
    std::vector<std::string> libs, libLines;
    for (int i = 0; i < libraryCount; ++i) {
        fs::path list = work / ("src" + std::to_string(i) + ".lst");
        std::vector<std::string> names;
        for (const auto& p : sourcesOf(sources, i, libraryCount)) names.push_back(dosName(p));
        writeLines(list, names);
        libs.push_back(dosName(work / ("lib" + std::to_string(i) + ".qz")));
    }
    writeLines(work / "libs.lst", libs);
    const std::string libList = "-!" + dosName(work / "libs.lst");

    // grep writes to a file: with its output on /dev/null it stops at the first match of
    // each file, as if -q were given, and reads only the first block of each.
    const std::string counts = (work / "grep.out").string();
    s.grep = measure({concat({"grep", "-c", "<!--"}, sources)}, counts);
    s.cat = measure({concat({"cat"}, sources)});
    const bool ctags = haveProgram("ctags") && haveProgram("readtags");
    const std::string tags = (work / "tags").string();
    if (ctags)
        s.ctags = measure({concat({"ctags", "--languages=-all", "--langdef=vxref", "--langmap=vxref:.asm.ASM",
                                   "--languages=vxref", "--regex-vxref=/<!--[ \t]*~([^~]+)~/\\1/k,keyword/", "-f", tags},
                                  sources)});

    std::vector<std::vector<std::string>> build;
    for (int i = 0; i < libraryCount; ++i)
        build.push_back({vxbuild, "-a", libs[i], "-u", "-s!" + dosName(work / ("src" + std::to_string(i) + ".lst"))});
    auto fresh = [&] {
        for (int i = 0; i < libraryCount; ++i) fs::remove(work / ("lib" + std::to_string(i) + ".qz"));
    };
    s.build = measure(build, "/dev/null", fresh);
    if (detailed) {
        s.build2 = measure(build, "/dev/null", fresh, {0, 1});
        s.grep2 = measure({concat({"grep", "-c", "<!--"}, sources)}, counts, {0, 1});
    }
    s.keywords = 0;
    {
        SilentSink unshown;
        LibrarySet set(unshown);
        for (const auto& l : libs)
            if (Library* lib = set.openLibrary(l.c_str(), nullptr)) s.keywords += lib->header.keywordCount;
    }

    s.lookup4 = measure({{vxbuild, libList, "-k" + word}});
    s.lookup1 = measure({{vxbuild, libs.back(), "-k" + word}});
    s.floor4 = measure({{self, "--floor", libs[0], libs[1], libs[2], libs[3]}});
    s.floor1 = measure({{self, "--floor", libs.back()}});
    if (ctags) s.readtags = measure({{"readtags", "-t", tags, word}});
    const std::string index = (work / "index.txt").string();
    s.notFound = measure({{vxbuild, libList, "-kno_such_word"}}, index);
    s.indexBytes = static_cast<long>(fs::file_size(index));
    s.info = measure({{vxbuild, libList, "-i"}});
    // One source of the first library changes before every run: a line in front of all.
    const fs::path changed = sourcesOf(sources, 0, libraryCount).front();
    std::string original;
    {
        std::ifstream in(changed, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text = original;
    s.refresh = measure({{vxbuild, "-u", "-s" + dosName(changed), libs[0]}}, "/dev/null", [&] {
        text = "; changed\r\n" + text;
        std::ofstream(changed, std::ios::binary) << text;
    });
    std::ofstream(changed, std::ios::binary) << original;
    runChild({vxbuild, "-u", "-s" + dosName(changed), libs[0]});
    s.viewer = viewerprobe::measureViewer(vxview, dosName(work / "libs.lst"), work.string(), runs, typedWords, detailed);
    if (detailed) {
        const std::string found = (work / "search.out").string();
        auto lines = [](const std::string& file) {
            std::ifstream in(file);
            return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
        };
        s.grepWord = measure({concat({"grep", "-c", word}, sources)}, counts);
        s.search = measure({{self, "--search", dosName(work / "libs.lst"), word}}, found);
        s.searchResults = lines(found);
        s.commonWord = "segment";
        s.grepCommon = measure({concat({"grep", "-c", s.commonWord}, sources)}, counts);
        s.searchCommon = measure({{self, "--search", dosName(work / "libs.lst"), s.commonWord}}, found);
        s.commonResults = lines(found);
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back(viewerprobe::viewerSearch({vxview, "-!" + dosName(work / "libs.lst")}, work.string(), word));
        s.viewerSearch = std::any_of(times.begin(), times.end(), [](double t) { return t < 0; }) ? -1 : viewerprobe::median(times);
    }
    return s;
}

// A full-text search of word in every library of a list, as a search verb runs it: the libraries
// loaded, the search, its lines written to standard output. The status is the verb's.
int searchRun(int argc, char** argv) {
    // --search LIST WORD
    ConsoleSink sink;
    LibrarySet set(sink);
    openLibraryList(argv[2], set);
    set.loadAll();
    SearchPattern pattern;
    SearchOptions options;
    options.pattern = argv[3];
    pattern.compile(options);
    SearchOutcome outcome;
    searchDescriptions(set, pattern, outcome);
    std::string buffer;
    auto flush = [&] {
        std::fwrite(buffer.data(), 1, buffer.size(), stdout);
        buffer.clear();
    };
    const int status = writeGrepOutput(outcome, pattern, GrepFormat{}, [&](std::string_view b) {
        buffer += b;
        if (buffer.size() >= 1 << 16) flush();
    }, [](std::string_view b) { std::fwrite(b.data(), 1, b.size(), stderr); });
    flush();
    return status;
}

// The floor of a lookup: every library's records read once with the load's checks.
int floorRun(int argc, char** argv) {
    SilentSink unshown;
    LibrarySet set(unshown);
    Library::IndexPeek peek;  // every record visited
    long records = 0;
    for (int i = 2; i < argc; ++i) {
        Library* lib = set.openLibrary(argv[i], nullptr);
        if (!lib) return 1;
        if (!lib->peekIndex(peek, [](void* n, const unsigned char*, std::uint32_t) { ++*static_cast<long*>(n); }, &records))
            return 1;
    }
    std::printf("%ld\n", records);
    return 0;
}

double ms(const Figure& f) { return f.seconds * 1000; }

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--floor") == 0) return floorRun(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--search") == 0) return searchRun(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--run") == 0) return helperRun(argc, argv);
    std::string vxbuild = (fs::absolute(argv[0]).parent_path().parent_path() / "builder" / "vxbuild").string();
    vxview = (fs::absolute(argv[0]).parent_path().parent_path() / "viewer" / "vxview").string();
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vxbuild") == 0 && i + 1 < argc) vxbuild = argv[++i];
        else if (std::strcmp(argv[i], "--vxview") == 0 && i + 1 < argc) vxview = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else plain.push_back(argv[i]);
    }
    if (plain.size() != 2) {
        std::fprintf(stderr, "usage: engine_bench CORPUS WORK [--vxbuild PATH] [--vxview PATH] [--runs N]\n");
        return 2;
    }
    const fs::path corpus = plain[0], work = fs::absolute(plain[1]);
    const auto all = corpusSources(corpus);
    const std::vector<std::string> words = corpusWords(corpus);
    if (all.empty() || words.size() < all.size()) {
        std::fprintf(stderr, "engine_bench: %s holds no corpus\n", corpus.string().c_str());
        return 2;
    }
    const std::size_t perSource = words.size() / all.size();
    // Beginnings of keywords spread over the index, typed as the incremental search.
    for (std::size_t i = 0; i < 10; ++i) typedWords.push_back(words[(i * 7919 * perSource) % words.size()].substr(0, 5));
    self = fs::absolute(argv[0]).string();
    fs::create_directories(work);
    resultFile = (work / "run.txt").string();
    std::printf("corpus: %zu sources, %zu keywords; %u processors; median of %d runs, each a process\n", all.size(),
                words.size(), usableProcessors(), runs);

    std::vector<Scale> scales;
    const long wanted[] = {1000, 20000, 50000, 200000};
    for (long k : wanted) {
        const std::size_t n = std::min(all.size(), static_cast<std::size_t>((k + perSource - 1) / perSource));
        if (!scales.empty() && scales.back().keywords >= static_cast<long>(n * perSource)) continue;
        std::vector<fs::path> sources(all.begin(), all.begin() + static_cast<long>(n));
        // A word of the last library: the last declared in its last source.
        const std::string& word = words[n * perSource - 1];
        const bool largest = n == all.size() || k == wanted[std::size(wanted) - 1];
        scales.push_back(measureScale(vxbuild, sources, word, work / ("k" + std::to_string(k)), largest));
    }

    const Scale& s = scales.back();
    std::printf("\n%ld keywords, %.1f MB, %d libraries                 vxbuild   beside                       ratio  target\n",
                s.keywords, s.megabytes, libraryCount);
    std::printf("build of the libraries                        %7.1f ms  grep -c '<!--'  %7.1f ms    %5.2f  <= 2.5\n",
                ms(s.build), ms(s.grep), s.build.seconds / s.grep.seconds);
    std::printf("build on 2 processors                         %7.1f ms  grep -c, 2 proc %7.1f ms    %5.2f  <= 4\n",
                ms(s.build2), ms(s.grep2), s.build2.seconds / s.grep2.seconds);
    std::printf("                                                        cat             %7.1f ms    %5.2f\n", ms(s.cat),
                s.build.seconds / s.cat.seconds);
    if (s.ctags.seconds > 0)
        std::printf("                                                        ctags           %7.1f ms    %5.2f\n",
                    ms(s.ctags), s.build.seconds / s.ctags.seconds);
    std::printf("lookup of a present word, %d libraries         %7.1f ms  records read    %7.1f ms    %5.2f  <= 1.5\n",
                libraryCount, ms(s.lookup4), ms(s.floor4), s.lookup4.seconds / s.floor4.seconds);
    if (s.readtags.seconds > 0)
        std::printf("                                                        readtags        %7.1f ms    %5.2f\n",
                    ms(s.readtags), s.lookup4.seconds / s.readtags.seconds);
    std::printf("lookup, one library                           %7.1f ms  records read    %7.1f ms    %5.2f  <= 5 ms\n",
                ms(s.lookup1), ms(s.floor1), s.lookup1.seconds / s.floor1.seconds);
    std::printf("word not found (index of %.1f MB)              %7.1f ms\n", s.indexBytes / 1e6, ms(s.notFound));
    std::printf("-i over the %d                                 %7.1f ms\n", libraryCount, ms(s.info));
    std::printf("refresh after one source changed              %7.1f ms\n", ms(s.refresh));
    std::printf("peak memory of a lookup                       %7.1f MiB                                  <= 8 MiB\n",
                s.lookup4.peakKiB / 1024.0);
    std::printf("peak memory of a word not found               %7.1f MiB\n", s.notFound.peakKiB / 1024.0);
    viewerprobe::printViewerFigures(s.viewer);
    std::printf("search of a fixed word, %ld lines out          %7.1f ms  grep -c WORD    %7.1f ms    %5.2f  <= 1.5\n",
                s.searchResults, ms(s.search), ms(s.grepWord), s.search.seconds / s.grepWord.seconds);
    std::printf("vxview search, Enter to the first screen      %7.1f ms  grep -c WORD    %7.1f ms    %5.2f  <= 2\n",
                viewerprobe::ms(s.viewerSearch), ms(s.grepWord), s.viewerSearch / s.grepWord.seconds);
    std::printf("peak memory of the search                     %7.1f MiB                                  <= 64 MiB\n",
                s.search.peakKiB / 1024.0);
    std::printf("search of '%s', %ld lines out            %7.1f ms  grep -c         %7.1f ms    %5.2f, %.1f MiB\n",
                s.commonWord.c_str(), s.commonResults, ms(s.searchCommon), ms(s.grepCommon),
                s.searchCommon.seconds / s.grepCommon.seconds, s.searchCommon.peakKiB / 1024.0);

    std::printf("\nscaling, %d libraries (ms; ratios to the baseline beside)\n", libraryCount);
    std::printf("keywords     MB    build  grep  ratio   ctags  ratio   lookup floor ratio readtags   not found   -i  refresh"
                "   vxview  less ratio\n");
    for (const Scale& x : scales)
        std::printf("%8ld %6.1f %8.1f %5.1f %6.2f %7.1f %6.3f %8.1f %5.1f %5.2f %8.1f %11.1f %5.1f %8.1f %8.1f %5.1f %5.2f\n",
                    x.keywords, x.megabytes, ms(x.build), ms(x.grep), x.build.seconds / x.grep.seconds, ms(x.ctags),
                    x.ctags.seconds > 0 ? x.build.seconds / x.ctags.seconds : 0.0, ms(x.lookup4), ms(x.floor4),
                    x.lookup4.seconds / x.floor4.seconds, ms(x.readtags), ms(x.notFound), ms(x.info), ms(x.refresh),
                    viewerprobe::ms(x.viewer.viewerStart), viewerprobe::ms(x.viewer.lessStart),
                    x.viewer.lessStart > 0 ? x.viewer.viewerStart / x.viewer.lessStart : 0.0);
    return 0;
}
