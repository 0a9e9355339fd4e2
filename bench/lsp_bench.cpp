// Language-server benchmark: hover latency and the server's memory with the corpus's libraries.
//
// lsp_bench CORPUS WORK [libraries [hovers]]   (CORPUS made by the corpus program)
// The libraries WORK/lib0.qz ... (or WORK/k200000/lib0.qz ...) are the ones engine_bench
// builds; when they are missing it is run first. vxlsp is started on them in WORK, and a document holding keywords of the
// corpus, one a line, is hovered line by line, each answer timed; then completion and
// workspace/symbol once each, and the save of an edited source. Targets: a hover in at most 5 ms, at most 40 MiB of memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/corpus_words.h"
#include "lsp/lsp_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lsptest::json;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/PID/status in KiB.
long statusKilobytes(int pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lsp_bench CORPUS WORK [libraries [hovers]]\n");
        return 2;
    }
    fs::path corpus = fs::absolute(argv[1]), work = fs::absolute(argv[2]);
    int libraries = argc > 3 ? std::atoi(argv[3]) : 4;
    int hovers = argc > 4 ? std::atoi(argv[4]) : 2000;
    std::vector<std::string> names;
    for (int i = 0; i < libraries; ++i) names.push_back("lib" + std::to_string(i) + ".qz");
    auto missingIn = [&](const fs::path& dir) {
        for (const std::string& n : names)
            if (!fs::exists(dir / n)) return true;
        return false;
    };
    // engine_bench leaves the libraries of the whole corpus in WORK/k200000.
    if (missingIn(work) && !missingIn(work / "k200000")) work /= "k200000";
    if (missingIn(work)) {
        std::string build = "'" + (fs::absolute(argv[0]).parent_path() / "engine_bench").string() + "' '" +
                            corpus.string() + "' '" + work.string() + "'";
        std::printf("building the libraries: %s\n", build.c_str());
        std::fflush(stdout);
        if (std::system(build.c_str()) != 0) return 1;
        work /= "k200000";
        if (missingIn(work)) return 1;
    }
    const std::vector<std::string> words = corpusWords(corpus);
    if (words.empty()) return 1;
    std::mt19937 random(42);
    std::string text;
    for (int i = 0; i < hovers; ++i) text += words[random() % words.size()] + "\n";

    auto start = Clock::now();
    lsptest::LspProcess server(work.string(), names);
    json init = server.initialize("file://" + work.string());
    double startup = msSince(start);
    if (!init.contains("capabilities")) {
        std::printf("vxlsp did not initialize\n");
        return 1;
    }
    const std::string uri = "file://" + (work / "bench.c").string();
    server.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    std::vector<double> times;
    int found = 0;
    for (int i = 0; i < hovers; ++i) {
        auto t = Clock::now();
        json answer = server.response(server.request(
            "textDocument/hover", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", i}, {"character", 1}}}}));
        times.push_back(msSince(t));
        found += answer["result"].is_object();
    }
    // The first answer also waits for the opening of the document (and its check).
    const double first = times.front();
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
    auto t = Clock::now();
    json completion = server.response(server.request(
        "textDocument/completion", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 2}}}}));
    double completionMs = msSince(t);
    t = Clock::now();
    json symbols = server.response(server.request("workspace/symbol", {{"query", words[0].substr(0, 3)}}));
    double symbolMs = msSince(t);
    // A source edited and saved: rescanned, its library written and the libraries loaded again.
    fs::path source = corpus / "src0000.asm";
    std::string original;
    {
        std::ifstream in(source, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(source, std::ios::binary) << "; edited\r\n" << original;
    t = Clock::now();
    server.notify("textDocument/didSave", {{"textDocument", {{"uri", "file://" + source.string()}}}});
    server.response(server.request("workspace/symbol", {{"query", "\x01"}}));
    double saveMs = msSince(t);
    std::ofstream(source, std::ios::binary) << original;
    server.notify("textDocument/didSave", {{"textDocument", {{"uri", "file://" + source.string()}}}});
    long peak = statusKilobytes(server.pid(), "VmHWM:"), resident = statusKilobytes(server.pid(), "VmRSS:");
    server.response(server.request("shutdown", nullptr));
    server.notify("exit");
    int status = server.wait();

    double peakMiB = peak / 1024.0;
    std::printf("vxlsp on %d libraries: start-up to initialized %.1f ms\n", libraries, startup);
    std::printf("hover (%d, %d found): median %.3f ms, p99 %.3f ms, max %.3f ms, first %.3f ms  [target <= 5 ms: %s]\n",
                hovers, found, at(0.5), at(0.99), times.back(), first, at(0.99) <= 5.0 ? "met" : "MISSED");
    std::printf("completion: %.1f ms, %zu items; workspace/symbol: %.1f ms, %zu symbols\n", completionMs,
                completion["result"]["items"].size(), symbolMs, symbols["result"].size());
    std::printf("save of an edited source (rescan, write, reload): %.1f ms\n", saveMs);
    std::printf("server memory: peak %.1f MiB, resident %.1f MiB  [target <= 40 MiB: %s]; exit status %d\n",
                peakMiB, resident / 1024.0, peakMiB <= 40.0 ? "met" : "MISSED", status);
    return found == hovers && status == 0 ? 0 : 1;
}
