// The frame of a vxbuild run: the arguments read in order, the end of the run and its status.
#pragma once

// One whole run; returns the process exit status.
int runBuilder(int argc, char** argv);
