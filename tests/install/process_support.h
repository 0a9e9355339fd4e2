// Shell command lines run as processes, their standard output and exit status kept.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct Ran {
    std::string out;  // standard output, bytes as written
    int status = -1;  // exit status, -1 when the command did not end normally
};

// Runs command with sh -c; standard error goes where the command line sends it.
inline Ran runShell(const std::string& command) {
    Ran r;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
        int status = ::pclose(p);
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    }
    return r;
}
