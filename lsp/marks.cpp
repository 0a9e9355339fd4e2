// Parsing keyword marks, as the viewer draws them.
#include "lsp/marks.h"

MarkedLine parseMarks(std::string_view line, char mark, char ref) {
    MarkedLine out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ref) {
            // A target outside a mark is hidden as well.
            std::size_t close = line.find(ref, i + 1);
            if (close == std::string_view::npos) {
                out.loneMarks.push_back(i);
                break;
            }
            i = close + 1;
        } else if (c == mark) {
            std::size_t close = line.find(mark, i + 1);
            if (close == std::string_view::npos) {
                // The mark runs to the end of the line; what follows is shown as ever.
                out.loneMarks.push_back(i++);
                continue;
            }
            std::string_view keyword = line.substr(i + 1, close - i - 1);
            out.shown.append(keyword);
            std::string word(keyword);
            std::size_t next = close + 1;
            if (next < n && line[next] == ref) {
                std::size_t end = line.find(ref, next + 1);
                if (end == std::string_view::npos) {
                    out.loneMarks.push_back(next);
                    end = n;
                }
                word = std::string(line.substr(next + 1, end - next - 1));
                next = end == n ? n : end + 1;
            }
            if (!word.empty()) out.references.push_back({i, word});
            i = next;
        } else {
            out.shown += c;
            ++i;
        }
    }
    return out;
}
