// vxview: the full-screen viewer of reference libraries.
#include "platform/terminal/console.h"
#include "viewer/driver.h"

int main(int argc, char** argv) {
    guardStandardHandles();
    ignoreWriteSignals();
    return exitStatus(runViewer(argc, argv));
}
