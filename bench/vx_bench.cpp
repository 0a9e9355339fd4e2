// vx beside vxbuild: the lookup of vx show against that of vxbuild -k, on the same libraries
// of the large corpus, each figure the median of N runs of a process of its own.
//
// vx_bench CORPUS WORK [--runs N] [--vx PATH] [--vxbuild PATH]   (CORPUS made by the corpus program)
// The four libraries WORK/lib0.qz ... (or WORK/k200000/lib0.qz ..., as engine_bench leaves
// them) are built here by vxbuild from the corpus when they are missing. Words spread over the
// index are looked up by both programs, vx with its libraries named by -L and found through a
// .vexor file; then a word that is none (vxbuild prints the whole index, vx the nearest
// keywords). Target: vx show within 1.1 x vxbuild -k.
//
// Then vx grep over the same sources: a fixed word that is a keyword's name beside grep -c of
// it (target 1.5 x, peak memory 64 MiB), and a word nearly every description holds, which vx
// grep prints line by line, beside grep -c and grep printing its lines. Every output goes to a
// file: grep writing to /dev/null stops at the first match.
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
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int libraryCount = 4;
int runs = 11;

std::string dosName(const fs::path& p) { return dosFormOf(fs::absolute(p).lexically_normal().string()); }

// The median time of the runs of one command, in milliseconds; -1 when it failed.
double medianMs(const std::vector<std::string>& argv, int wanted) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        ChildRun run = runChild(argv);
        if (run.status != wanted) {
            std::printf("  (%s ended with %d)\n", argv[0].c_str(), run.status);
            return -1;
        }
        times.push_back(run.seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool haveLibraries(const fs::path& dir) {
    for (int i = 0; i < libraryCount; ++i)
        if (!fs::exists(dir / ("lib" + std::to_string(i) + ".qz"))) return false;
    return true;
}

// The corpus's sources in four consecutive blocks, one library each, as engine_bench makes them.
bool buildLibraries(const std::string& vxbuild, const fs::path& corpus, const fs::path& work) {
    std::vector<fs::path> sources;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".asm" || e.path().extension() == ".ASM") sources.push_back(fs::absolute(e.path()));
    std::sort(sources.begin(), sources.end());
    if (sources.empty()) return false;
    fs::create_directories(work);
    const std::size_t per = (sources.size() + libraryCount - 1) / libraryCount;
    for (int i = 0; i < libraryCount; ++i) {
        const fs::path list = work / ("src" + std::to_string(i) + ".lst");
        std::ofstream out(list, std::ios::binary);
        for (std::size_t k = per * i; k < std::min(sources.size(), per * (i + 1)); ++k)
            out << dosName(sources[k]) << "\r\n";
        out.close();
        const fs::path lib = work / ("lib" + std::to_string(i) + ".qz");
        if (runChild({vxbuild, "-a", dosName(lib), "-u", "-s!" + dosName(list)}).status != 0) return false;
    }
    return haveLibraries(work);
}

}  // namespace

// The lines of a file.
long linesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// vx grep of a rare and of a common word beside grep over the corpus's sources.
void grepFigures(const std::string& vx, const fs::path& corpus, const fs::path& work, const std::string& rare) {
    using namespace benchmeasure;
    std::vector<fs::path> sources;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".asm" || e.path().extension() == ".ASM") sources.push_back(e.path());
    std::sort(sources.begin(), sources.end());
    double megabytes = 0;
    for (const auto& p : sources) megabytes += static_cast<double>(fs::file_size(p)) / 1e6;
    const std::string out = (work / "grep.out").string();
    std::printf("\nvx grep over the same %zu sources (%.0f MB), %u cores; median of %d runs, output to a file\n", sources.size(),
                megabytes, usableProcessors(), benchmeasure::runs);
    std::printf("word                       lines out  vx grep     peak   grep -c    ratio   grep       ratio\n");
    for (const std::string& word : {rare, std::string("segment")}) {
        const Figure v = measure({{vx, "--no-pager", "grep", word}}, out);
        const long lines = linesOf(out);
        const Figure counted = measure({concat({"grep", "-c", word}, sources)}, out);
        const Figure printed = measure({concat({"grep", word}, sources)}, out);
        std::printf("%-24s %9ld  %7.1f ms %5.1f MiB %7.1f ms %5.2f  %7.1f ms %5.2f\n", word.c_str(), lines, v.seconds * 1000,
                    static_cast<double>(v.peakKiB) / 1024, counted.seconds * 1000, v.seconds / counted.seconds,
                    printed.seconds * 1000, v.seconds / printed.seconds);
    }
    std::printf("targets: the keyword's name <= 1.5 x grep -c, peak memory <= 64 MiB\n");
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--run") == 0) return benchmeasure::helperRun(argc, argv);
    const fs::path here = fs::absolute(argv[0]).parent_path().parent_path();
    std::string vx = (here / "vx" / "vx").string(), vxbuild = (here / "builder" / "vxbuild").string();
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = benchmeasure::runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--vx") == 0 && i + 1 < argc) vx = argv[++i];
        else if (std::strcmp(argv[i], "--vxbuild") == 0 && i + 1 < argc) vxbuild = argv[++i];
        else plain.push_back(argv[i]);
    }
    if (plain.size() != 2) {
        std::fprintf(stderr, "usage: vx_bench CORPUS WORK [--runs N] [--vx PATH] [--vxbuild PATH]\n");
        return 2;
    }
    const fs::path corpus = fs::absolute(plain[0]);
    fs::path work = fs::absolute(plain[1]);
    const std::vector<std::string> words = corpusWords(corpus);
    if (words.empty()) {
        std::fprintf(stderr, "vx_bench: %s holds no corpus\n", corpus.string().c_str());
        return 2;
    }
    if (!haveLibraries(work) && haveLibraries(work / "k200000")) work /= "k200000";
    if (!haveLibraries(work)) {
        std::printf("building the libraries in %s\n", work.string().c_str());
        std::fflush(stdout);
        if (!buildLibraries(vxbuild, corpus, work)) return 1;
    }
    std::vector<std::string> libs;
    for (int i = 0; i < libraryCount; ++i) libs.push_back((work / ("lib" + std::to_string(i) + ".qz")).string());
    {
        std::ofstream project(work / ".vexor");
        for (int i = 0; i < libraryCount; ++i) project << "lib" << i << ".qz\n";
    }
    // The runs find .vexor from the working directory, as a user's would.
    fs::current_path(work);

    std::printf("%zu keywords in %d libraries; median of %d runs, each a process\n\n", words.size(), libraryCount, runs);
    std::printf("word                              vxbuild -k     vx -L ...  ratio   vx (.vexor)  ratio\n");
    double sumBuild = 0, sumVx = 0, sumProject = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        // Spread over the sources and so over the four libraries, the last word of all among them.
        const std::string& word = words[i == 4 ? words.size() - 1 : (i * words.size()) / 4 + 7];
        std::vector<std::string> build{vxbuild};
        build.insert(build.end(), libs.begin(), libs.end());
        build.push_back("-k" + word);
        std::vector<std::string> named{vx};
        for (const std::string& l : libs) named.insert(named.end(), {"-L", l});
        named.push_back(word);
        const double b = medianMs(build, 0), v = medianMs(named, 0), p = medianMs({vx, word}, 0);
        if (b < 0 || v < 0 || p < 0) return 1;
        sumBuild += b;
        sumVx += v;
        sumProject += p;
        std::printf("%-32s %8.2f ms  %8.2f ms  %5.2f   %8.2f ms  %5.2f\n", word.c_str(), b, v, v / b, p, p / b);
    }
    std::printf("%-32s %8.2f ms  %8.2f ms  %5.2f   %8.2f ms  %5.2f   target <= 1.1\n", "all five", sumBuild, sumVx,
                sumVx / sumBuild, sumProject, sumProject / sumBuild);
    std::vector<std::string> buildMissing{vxbuild};
    buildMissing.insert(buildMissing.end(), libs.begin(), libs.end());
    buildMissing.push_back("-kno_such_word");
    const double bm = medianMs(buildMissing, 0), vm = medianMs({vx, "no_such_word"}, 1);
    std::printf("\na word not found: vxbuild -k (the whole index) %.1f ms, vx (the nearest keywords) %.1f ms\n", bm, vm);
    benchmeasure::self = fs::absolute(argv[0]).string();
    benchmeasure::resultFile = (work / "measured.txt").string();
    grepFigures(vx, corpus, work, words[words.size() / 4 + 7]);
    return 0;
}
