#!/bin/sh
# Makes sure the build tools are here: installs what is missing when we may (root with
# apt-get), otherwise stops with the one command that installs it.
# Usage: tools/deps.sh [extra Debian packages...]
missing=""
need() { # need PACKAGE TEST...
    pkg=$1; shift
    if ! "$@" >/dev/null 2>&1; then missing="$missing $pkg"; fi
}
need cmake        command -v cmake
need g++          command -v g++
need make         command -v make
need libgtest-dev test -f /usr/include/gtest/gtest.h
for extra in "$@"; do
    case $extra in
        tmux)  need tmux command -v tmux ;;
        clang) need clang command -v clang++ ;;
        neovim) need neovim command -v nvim ;;
        *)     need "$extra" dpkg -s "$extra" ;;
    esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing"
    DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q$missing >/dev/null && exit 0
    echo "installing$missing failed" >&2
    exit 1
fi
echo "missing build dependencies; install them with:" >&2
echo "  sudo apt-get install -y$missing" >&2
exit 1
