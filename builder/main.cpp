// vxbuild: the command-line builder of reference libraries.
#include "builder/frame.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    guardStandardHandles();
    ignoreWriteSignals();
    return runBuilder(argc, argv);
}
