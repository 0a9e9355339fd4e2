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

# vxbuild writes CP866 into files and pipes (UTF-8 only straight to a terminal), so what it
# wrote into the log is turned into UTF-8 here.
show() {
    if command -v iconv >/dev/null 2>&1; then iconv -f CP866 -t UTF-8 "$1"; else cat "$1"; fi
}

step() {
    printf '\n$ %s\n' "$*"
    status=0
    "$@" >"$work/.log" || status=$?
    show "$work/.log"
    [ "$status" -eq 0 ] || { echo "vxbuild ended with status $status" >&2; exit "$status"; }
}

step "$vxbuild" -@asm.spc -a ASM.QZ -u '-s!asm.lst'
step "$vxbuild" -a C.QZ -u '-s!c.lst'
vxview="$build/viewer/vxview"
cp "$here"/vxview.ini "$work"

# With a terminal the viewer opens on the demo project; otherwise the builder looks up.
if [ -t 0 ] && [ -t 1 ]; then
    printf '\n$ %s\n' "$vxview -@vxview.ini"
    echo "Tab and Enter follow a reference, Backspace goes back, F10 shows the history,"
    echo "letters search the index, F4 shows the raw text, Esc leaves. Starting in 3 s..."
    sleep 3
    "$vxview" -@vxview.ini
else
    step "$vxbuild" -kStrCopy '-!libs.lst'
    step "$vxbuild" -kmemcpy ASM.QZ C.QZ
    step "$vxbuild" -i '-!libs.lst'
    # The word under an editor's cursor: line 17, column 6 of string.h is inside "memmove".
    step "$vxbuild" -sstring.h -l17 -c6 C.QZ
fi

echo
echo "The libraries and sources are in $work; try for example:"
echo "  cd $work && $vxbuild -kprintf C.QZ"
echo "  cd $work && $vxview -@vxview.ini"
