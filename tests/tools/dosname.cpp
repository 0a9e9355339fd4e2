// Resolves each DOS name given, as a file service would, and prints its host path (or "-"),
// a line each: what the name tests watch from outside with strace.
#include <cstdio>
#include <string>

#include "platform/files/dosfs.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string host;
        std::printf("%s\n", dosResolve(argv[i], host) ? host.c_str() : "-");
    }
    return 0;
}
