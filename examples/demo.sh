#!/bin/sh
# The main job on the bundled examples.
build=${1:-build}
"$build/builder/vxbuild"
