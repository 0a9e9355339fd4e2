// vxbuild: the command-line builder of reference libraries.
#include "builder/frame.h"
#include "platform/terminal/console.h"

int main(int argc, char** argv) {
    guardStandardHandles();
    ignoreWriteSignals();
    return runBuilder(argc, argv);
}
