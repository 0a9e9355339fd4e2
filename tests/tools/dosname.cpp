// Resolves each DOS name given, as a file service would, and prints its host path (or "-"),
// a line each: what the name tests watch from outside with strace.
//   dosname --recall NAME...       prints each name's recall (dosRecall) in hex, or "-"
//   dosname --with HEX NAME...     takes the recall first, then resolves as above
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/dosfs.h"

int main(int argc, char** argv) {
    int i = 1;
    if (argc > 1 && std::strcmp(argv[1], "--recall") == 0) {
        for (i = 2; i < argc; ++i) {
            std::string bytes;
            if (!dosRecall(argv[i], bytes)) {
                std::printf("-\n");
                continue;
            }
            for (unsigned char c : bytes) std::printf("%02x", c);
            std::printf("\n");
        }
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--with") == 0) {
        std::string bytes;
        for (const char* h = argv[2]; h[0] && h[1]; h += 2) {
            unsigned v = 0;
            std::sscanf(h, "%2x", &v);
            bytes += static_cast<char>(v);
        }
        dosTakeRecall(bytes);
        i = 3;
    }
    for (; i < argc; ++i) {
        std::string host;
        std::printf("%s\n", dosResolve(argv[i], host) ? host.c_str() : "-");
    }
    return 0;
}
