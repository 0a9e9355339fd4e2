#!/bin/sh
# The main job on the bundled examples: build two libraries from them and look words up.
set -e
build=$(cd "${1:-build}" && pwd)
vxbuild="$build/builder/vxbuild"
here=$(cd "$(dirname "$0")" && pwd)

# A build-local copy, so the repository's examples are never touched.
work="$build/demo"
rm -rf "$work"
mkdir -p "$work"
cp "$here"/strings.asm "$here"/dos.inc "$here"/stdio.c "$here"/string.h \
   "$here"/asm.spc "$here"/asm.lst "$here"/c.lst "$here"/libs.lst "$work"
cd "$work"

step() {
    printf '\n\033[1m$ %s\033[0m\n' "$*"
    "$@"
}

step "$vxbuild" -@asm.spc -a ASM.QZ -u '-s!asm.lst'
step "$vxbuild" -a C.QZ -u '-s!c.lst'
step "$vxbuild" -kStrCopy '-!libs.lst'
step "$vxbuild" -kmemcpy ASM.QZ C.QZ
step "$vxbuild" -i '-!libs.lst'

echo
echo "The libraries and sources are in $work; try for example:"
echo "  cd $work && $vxbuild -sstring.h -l21 -c10 C.QZ"
