// vxview benchmark alone: the figures engine_bench prints for the viewer, on libraries already
// built (engine_bench's WORK/k200000/libs.lst, for one).
//
// viewer_bench LIST [--vxview PATH] [--runs N] [--words FILE]
// LIST: a list file of libraries (host path). FILE: words to type as the incremental search.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/viewer_probe.h"
#include "platform/files/dosfs.h"

namespace fs = std::filesystem;
using namespace viewerprobe;

int main(int argc, char** argv) {
    std::string vxview = (fs::absolute(argv[0]).parent_path().parent_path() / "viewer" / "vxview").string();
    std::string wordsFile;
    int runs = 5;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vxview") == 0 && i + 1 < argc) vxview = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--words") == 0 && i + 1 < argc) wordsFile = argv[++i];
        else plain.push_back(argv[i]);
    }
    if (plain.size() != 1) {
        std::fprintf(stderr, "usage: viewer_bench LIST [--vxview PATH] [--runs N] [--words FILE]\n");
        return 2;
    }
    const fs::path list = fs::absolute(plain[0]);
    const fs::path work = list.parent_path();
    const std::string dosList = dosFormOf(list.lexically_normal().string());
    std::vector<std::string> words;
    if (!wordsFile.empty()) {
        std::ifstream in(wordsFile);
        for (std::string line; std::getline(in, line) && words.size() < 10;)
            if (line.size() >= 4) words.push_back(line.substr(0, 5));
    }
    if (words.empty()) words = {"abc", "mov", "zz", "hello", "x_1"};

    const ViewerFigures f = measureViewer(vxview, dosList, work.string(), runs, words);
    printViewerFigures(f);
    return f.keys.ok ? 0 : 1;
}
