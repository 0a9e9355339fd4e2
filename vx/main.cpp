// vx: the reference libraries from a Unix command line.
#include "platform/terminal/console.h"
#include "vx/frame.h"

int main(int argc, char** argv) {
    guardStandardHandles();
    ignoreWriteSignals();
    return runVx(argc, argv);
}
