// The keywords of a corpus, as the corpus program lists them in DIR/words.txt.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// One keyword a line, in the order of the sources; empty when the corpus has no list.
inline std::vector<std::string> corpusWords(const std::filesystem::path& corpus) {
    std::vector<std::string> words;
    std::ifstream in(corpus / "words.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) words.push_back(line);
    return words;
}
