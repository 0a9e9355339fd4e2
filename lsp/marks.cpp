// Keyword marks as the viewer shows them, from the one model of a description line.
#include "lsp/marks.h"

#include "engine/markup.h"

MarkedLine parseMarks(std::string_view line, char mark, char ref) {
    const Markup markup = parseMarkup(line, MarkChars{mark, ref});
    MarkedLine out;
    out.shown = markup.shownText();
    for (const Mark& m : markup.marks) {
        if (!m.closed) continue;
        const std::string_view word = m.hasTarget() ? markup.target(m) : markup.keyword(m);
        if (!word.empty()) out.references.push_back({m.open, std::string(word)});
    }
    for (const MarkSpan& span : markup.spans)
        if (span.lone) out.loneMarks.push_back(span.from);
    return out;
}
