// Corpus generator: source files full of marked descriptions, for the engine benchmark.
//
// corpus DIR [sources [keywordsPerSource [descriptionBytes]]]
// writes DIR/src0000.asm ... (CR LF lines) and DIR/words.txt (one keyword per line).
// Defaults: 1000 sources, 200 keywords each, about 1100 bytes per description.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const char* const filler[] = {"register", "value", "returns", "the", "pointer", "buffer", "count",
                              "flags", "segment", "offset", "carry", "set", "when", "fails", "of",
                              "an", "error", "code", "in", "AX", "with", "interrupt", "handle"};

// A keyword unique in the corpus: letters that spread over the alphabet, then its numbers.
std::string keywordName(std::mt19937& random, int source, int k) {
    std::string name;
    int letters = 3 + static_cast<int>(random() % 6);
    for (int i = 0; i < letters; ++i) {
        char c = static_cast<char>('a' + random() % 26);
        name += (i == 0 && random() % 3 == 0) ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name + "_" + std::to_string(source) + "_" + std::to_string(k);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corpus DIR [sources [keywordsPerSource [descriptionBytes]]]\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    int sources = argc > 2 ? std::atoi(argv[2]) : 1000;
    int perSource = argc > 3 ? std::atoi(argv[3]) : 200;
    int bytes = argc > 4 ? std::atoi(argv[4]) : 1100;
    std::filesystem::create_directories(dir);
    std::mt19937 random(1234);
    std::ofstream words(dir / "words.txt", std::ios::binary);
    long long total = 0;
    for (int s = 0; s < sources; ++s) {
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "src%04d.asm", s);
        std::string text;
        for (int k = 0; k < perSource; ++k) {
            std::string name = keywordName(random, s, k);
            words << name << "\n";
            text += "; <!-- ~" + name + "~\r\n";
            std::size_t start = text.size();
            while (text.size() - start < static_cast<std::size_t>(bytes)) {
                std::string line = ";";
                while (line.size() < 70) line += std::string(" ") + filler[random() % std::size(filler)];
                text += line + "\r\n";
            }
            text += "; <!-- #" + name + "#\r\n\r\n";
        }
        std::ofstream(dir / leaf, std::ios::binary) << text;
        total += static_cast<long long>(text.size());
    }
    std::printf("%d sources, %d keywords, %.1f MB in %s\n", sources, sources * perSource, total / 1e6,
                dir.string().c_str());
    return 0;
}
