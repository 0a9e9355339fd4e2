// Scale benchmark: a million and two million keywords in 18 and 35 libraries, beside the
// host's tools on the same files.
//
// scale_bench WORK [--runs N] [--scales 200k,1m,2m] [--bytes B]
// For each scale the corpus program writes its sources into WORK/corpus-SCALE (once: a corpus
// that is there is used again), vxbuild builds the libraries into WORK/SCALE, and it times,
// each the median of N runs of a process of its own: the build beside grep -c; a lookup of a
// present word in all libraries and in one beside readtags on a sorted tags file of the same
// keywords; a word not found beside sort -u of the keywords; vxview's start to its first
// screen beside less on the index text; vxlsp's start to initialized and its peak memory
// (lsp_bench); a refresh that finds nothing changed beside stat of the sources, and one with
// a changed source beside grep -c of that source. B is the size of a description (default
// 1100 bytes, as in the engine benchmark's corpus).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus_words.h"
#include "bench/measure.h"
#include "bench/viewer_probe.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"

namespace fs = std::filesystem;
using namespace benchmeasure;

namespace {

constexpr int keywordsPerSource = 200;

struct ScaleSpec {
    const char* name;
    int sources;
    int libraries;
};
constexpr ScaleSpec knownScales[] = {{"200k", 1000, 4}, {"1m", 5000, 18}, {"2m", 10000, 35}};

std::string dosName(const fs::path& p) { return dosFormOf(fs::absolute(p).lexically_normal().string()); }

void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
}

double ms(const Figure& f) { return f.seconds * 1000; }

struct Row {
    std::string work, peer;
    double mine = 0, theirs = 0;  // ms; theirs 0 when there is no peer
    std::string target;
    double limit = 0;             // the ratio allowed, or 0 for an absolute target
    double absolute = 0;          // the absolute limit (ms or MiB)
};

void printRows(const ScaleSpec& scale, long keywords, const std::vector<Row>& rows) {
    std::printf("\n%s: %ld keywords in %d libraries\n", scale.name, keywords, scale.libraries);
    std::printf("%-44s %10s  %-28s %10s %7s  %-12s %s\n", "work", "vexor", "peer", "peer", "ratio", "target", "");
    for (const Row& r : rows) {
        const double ratio = r.theirs > 0 ? r.mine / r.theirs : 0;
        const bool met = r.limit > 0 ? ratio <= r.limit : r.mine <= r.absolute;
        if (r.theirs > 0)
            std::printf("%-44s %10.2f  %-28s %10.2f %7.2f  %-12s %s\n", r.work.c_str(), r.mine, r.peer.c_str(), r.theirs,
                        ratio, r.target.c_str(), met ? "met" : "MISSED");
        else
            std::printf("%-44s %10.2f  %-28s %10s %7s  %-12s %s\n", r.work.c_str(), r.mine, r.peer.c_str(), "", "",
                        r.target.c_str(), met ? "met" : "MISSED");
    }
}

// The corpus program's sources, made once.
bool makeCorpus(const fs::path& corpusProgram, const fs::path& dir, int sources, int bytes) {
    if (fs::exists(dir / "words.txt") && fs::exists(dir / ("src" + std::string(4 - std::min<std::size_t>(4, std::to_string(sources - 1).size()), '0') +
                                                             std::to_string(sources - 1) + ".asm")))
        return true;
    std::printf("writing the corpus into %s\n", dir.string().c_str());
    std::fflush(stdout);
    return runChild({corpusProgram.string(), dir.string(), std::to_string(sources), std::to_string(keywordsPerSource),
                     std::to_string(bytes)})
               .status == 0;
}

// A sorted tags file of the corpus's keywords, as readtags reads one: a line each, the
// keyword, its source and the line of its declaration.
void writeTags(const fs::path& corpus, const std::vector<std::string>& words, int perSource, int linesPerKeyword,
               const fs::path& tags) {
    std::vector<std::string> lines;
    lines.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        char source[32];
        std::snprintf(source, sizeof source, "src%04zu.asm", i / static_cast<std::size_t>(perSource));
        lines.push_back(words[i] + "\t" + (corpus / source).string() + "\t" +
                        std::to_string(1 + (i % perSource) * linesPerKeyword) + ";\"\tk");
    }
    std::sort(lines.begin(), lines.end());
    std::ofstream out(tags, std::ios::binary);
    out << "!_TAG_FILE_FORMAT\t2\t//\n!_TAG_FILE_SORTED\t1\t//\n";
    for (const auto& l : lines) out << l << "\n";
}

// What lsp_bench prints of the server's start and memory.
void lspFigures(const fs::path& lspBench, const fs::path& corpus, const fs::path& work, int libraries, double& startMs,
                double& peakMiB) {
    const std::string out = (work / "lsp.out").string();
    runChild({lspBench.string(), corpus.string(), work.string(), std::to_string(libraries), "200"}, out);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (auto at = line.find("start-up to initialized "); at != std::string::npos)
            startMs = std::atof(line.c_str() + at + std::strlen("start-up to initialized "));
        if (auto at = line.find("peak "); line.rfind("server memory", 0) == 0 && at != std::string::npos)
            peakMiB = std::atof(line.c_str() + at + 5);
    }
}

int measureScale(const ScaleSpec& scale, const fs::path& root, const fs::path& bin, int bytes) {
    const fs::path corpus = root / ("corpus-" + std::string(scale.name)), work = root / scale.name;
    if (!makeCorpus(bin / "corpus", corpus, scale.sources, bytes)) return 1;
    fs::create_directories(work);
    const std::string vxbuild = (bin.parent_path() / "builder" / "vxbuild").string();
    const std::string vxview = (bin.parent_path() / "viewer" / "vxview").string();
    std::vector<fs::path> sources;
    for (int s = 0; s < scale.sources; ++s) {
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "src%04d.asm", s);
        sources.push_back(corpus / leaf);
    }
    const std::vector<std::string> words = corpusWords(corpus);
    // Consecutive blocks of sources, one a library.
    std::vector<std::vector<fs::path>> parts(scale.libraries);
    const int per = (scale.sources + scale.libraries - 1) / scale.libraries;
    for (int s = 0; s < scale.sources; ++s) parts[s / per].push_back(sources[s]);
    std::vector<std::string> libs;
    std::vector<std::vector<std::string>> build;
    for (int i = 0; i < scale.libraries; ++i) {
        std::vector<std::string> names;
        for (const auto& p : parts[i]) names.push_back(dosName(p));
        const fs::path list = work / ("src" + std::to_string(i) + ".lst");
        writeLines(list, names);
        libs.push_back(dosName(work / ("lib" + std::to_string(i) + ".qz")));
        build.push_back({vxbuild, "-a", libs.back(), "-u", "-s!" + dosName(list)});
    }
    writeLines(work / "libs.lst", libs);
    const std::string libList = "-!" + dosName(work / "libs.lst");

    std::vector<Row> rows;
    {
        const int saved = runs;
        runs = 1;  // a build of a million keywords takes seconds: once is telling enough
        const Figure made = measure(build, "/dev/null", [&] {
            for (int i = 0; i < scale.libraries; ++i) {
                fs::remove(work / ("lib" + std::to_string(i) + ".qz"));
                fs::remove(work / (".lib" + std::to_string(i) + ".qz.vxs"));
            }
        });
        const Figure grep = measure({concat({"grep", "-c", "<!--"}, sources)}, (work / "grep.out").string());
        runs = saved;
        rows.push_back({"build", "grep -c", ms(made), ms(grep), "<= 2 x", 2});
    }
    // The last keyword of the last library; a lookup finds the side indexes made by the build.
    const std::string word = words.back();
    const fs::path tags = work / "tags";
    std::ifstream first(sources[0], std::ios::binary);
    const auto lines = std::count(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(), '\n');
    writeTags(corpus, words, keywordsPerSource, static_cast<int>(lines / keywordsPerSource), tags);
    const bool readtags = haveProgram("readtags");
    const Figure peer = readtags ? measure({{"readtags", "-t", tags.string(), word}}) : Figure{};
    const Figure all = measure({{vxbuild, libList, "-k" + word}});
    const Figure one = measure({{vxbuild, libs.back(), "-k" + word}});
    rows.push_back({"lookup of a present word, all libraries", "readtags", ms(all), ms(peer), "<= 1.5 x", 1.5});
    rows.push_back({"lookup, one library", "readtags", ms(one), ms(peer), "<= 1.3 x", 1.3});
    const Figure notFound = measure({{vxbuild, libList, "-kno_such_word"}}, (work / "index.out").string());
    const Figure sorted = measure({{"sort", "-u", (corpus / "words.txt").string()}}, (work / "sorted.out").string());
    rows.push_back({"word not found", "sort -u of the keywords", ms(notFound), ms(sorted), "<= 1.2 x", 1.2});
    const viewerprobe::ViewerFigures viewer =
        viewerprobe::measureViewer(vxview, dosName(work / "libs.lst"), work.string(), runs, {}, false);
    rows.push_back({"vxview start to first screen", "less on the index text", viewerprobe::ms(viewer.viewerStart),
                    viewerprobe::ms(viewer.lessStart), "<= 2 x", 2});
    double lspStart = 0, lspPeak = 0;
    lspFigures(bin / "lsp_bench", corpus, work, scale.libraries, lspStart, lspPeak);
    rows.push_back({"vxlsp start to initialized (ms)", "", lspStart, 0, "<= 100 ms", 0, 100});
    rows.push_back({"vxlsp peak memory (MiB)", "", lspPeak, 0, "<= 64 MiB", 0, 64});
    // The first library refreshed: nothing changed, then one source changed before each run.
    std::vector<std::string> statArgs{"stat", "-c", "%s %Y"};
    for (const auto& p : parts[0]) statArgs.push_back(p.string());
    const Figure stat = measure({statArgs});
    const Figure unchanged = measure({{vxbuild, "-r", libs[0]}});
    rows.push_back({"refresh, nothing changed", "stat of the sources", ms(unchanged), ms(stat), "<= 1.5 x", 1.5});
    const fs::path changed = parts[0].front();
    std::string original;
    {
        std::ifstream in(changed, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text = original;
    const Figure refresh = measure({{vxbuild, "-u", "-s" + dosName(changed), libs[0]}}, "/dev/null", [&] {
        text = "; changed\r\n" + text;
        std::ofstream(changed, std::ios::binary) << text;
    });
    std::ofstream(changed, std::ios::binary) << original;
    runChild({vxbuild, "-u", "-s" + dosName(changed), libs[0]});
    const Figure grepOne = measure({{"grep", "-c", "<!--", changed.string()}}, (work / "grep1.out").string());
    rows.push_back({"refresh, one source changed", "grep -c of that source", ms(refresh), ms(grepOne), "<= 3 x", 3});
    printRows(scale, static_cast<long>(words.size()), rows);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--run") == 0) return helperRun(argc, argv);
    std::vector<std::string> plain, wanted{"1m", "2m"};
    int bytes = 1100;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc) bytes = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--scales") == 0 && i + 1 < argc) {
            wanted.clear();
            std::stringstream list(argv[++i]);
            for (std::string s; std::getline(list, s, ',');) wanted.push_back(s);
        } else plain.push_back(argv[i]);
    }
    if (plain.size() != 1) {
        std::fprintf(stderr, "usage: scale_bench WORK [--runs N] [--scales 200k,1m,2m] [--bytes B]\n");
        return 2;
    }
    const fs::path root = fs::absolute(plain[0]);
    fs::create_directories(root);
    self = fs::absolute(argv[0]).string();
    resultFile = (root / "run.txt").string();
    const fs::path bin = fs::absolute(argv[0]).parent_path();
    std::printf("scale benchmark: median of %d runs, each a process; %u processors\n", runs, usableProcessors());
    for (const std::string& name : wanted)
        for (const ScaleSpec& scale : knownScales)
            if (name == scale.name && measureScale(scale, root, bin, bytes) != 0) return 1;
    return 0;
}
