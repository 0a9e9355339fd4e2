// The verbs of vx: each file of a verb registers it once, with its options, its texts and
// the function that runs it; the frame (vx/frame.cpp) finds it by name.
//
//   const VerbRegistration grep{{"grep", "..."_866, {"..."_866, "", "..."_866}, {{"ignore-case", 'i'}}, runGrep}};
#pragma once
#include <map>
#include <string>
#include <vector>

class VxRun;

// An option of a verb: --name (and -letter when letter is set), with a value when value is set
// (--name=VALUE, --name VALUE, -lVALUE, -l VALUE).
struct VerbOption {
    const char* name;
    char letter = 0;
    bool value = false;
};

// What the command line gave a verb.
struct Invocation {
    std::vector<std::string> operands;                         // in order; "-" among them
    std::map<std::string, std::vector<std::string>> options;  // by name: each value given
    bool has(const std::string& name) const { return options.count(name) != 0; }
    // The last value given, or fallback.
    std::string value(const std::string& name, const std::string& fallback = "") const;
};

struct Verb {
    const char* name;
    const char* summary;  // one line for vx help (a system text of the text table)
    std::vector<const char*> usage;  // the lines vx help VERB prints above the common options (the same)
    std::vector<VerbOption> options;
    int (*run)(VxRun& run, const Invocation& invocation);
    bool pages = false;   // a long result goes through the pager on a terminal
};

class VerbRegistration {
public:
    explicit VerbRegistration(Verb verb);
};

// Every verb registered, by name.
const std::map<std::string, Verb>& registeredVerbs();
const Verb* findVerb(const std::string& name);

// The words of a list nearest to word: those it begins, or that begin with it (ignoring
// case), then those within a small edit distance, nearest first; at most limit.
std::vector<std::string> nearestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      std::size_t limit);

// The help of a verb: its usage and the common options (UTF-8).
std::string verbHelp(const Verb& verb);
