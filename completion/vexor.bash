# bash completion for vxbuild and vxview: options, and files by their extension
# (libraries .qz, list files .lst and .qzl, specification files .spc, projects .vxp,
# setup files .ini) in either case. Directories are always offered, to walk into.

# _vexor_add TEXT: one reply, quoted for the command line (a "!" of -! and -s! too, which an
# interactive bash would otherwise take for a history expansion). Inside the quote that the
# word opened (quote, set by _vexor) it is written as that quote takes it: readline puts it
# after the quote and closes the quote, so a backslash there would stay in the argument.
_vexor_add() {
    local quoted=$1
    case $quote in
        "'") quoted=${quoted//\'/\'\\\'\'} ;;
        '"')
            quoted=${quoted//\\/\\\\}
            quoted=${quoted//\$/\\\$}
            quoted=${quoted//\`/\\\`}
            quoted=${quoted//\"/\\\"}
            ;;
        *) printf -v quoted %q "$1" ;;
    esac
    COMPREPLY+=("$quoted")
}

# _vexor_files PREFIX WORD EXT...: the directories and the files with one of the extensions
# (none: every file) whose names begin with WORD, each after PREFIX.
_vexor_files() {
    local prefix=$1 word=$2 name ext
    shift 2
    local IFS=$'\n'
    for name in $(compgen -d -- "$word"); do
        _vexor_add "$prefix$name/"
    done
    for name in $(compgen -f -- "$word"); do
        [[ -d $name ]] && continue
        if (($# > 0)); then
            for ext in "$@"; do
                [[ ${name,,} == *."$ext" ]] && { _vexor_add "$prefix$name"; break; }
            done
        else
            _vexor_add "$prefix$name"
        fi
    done
}

# _vexor_value PROGRAM OPTION PREFIX WORD: the values of an option letter (given with its sign).
_vexor_value() {
    local program=$1 option=${2,,} prefix=$3 word=$4
    case $program:$option in
        *:-s!|*:/s!|*:-!|*:/!) _vexor_files "$prefix" "$word" lst qzl ;;
        vxbuild:-a|vxbuild:/a)  _vexor_files "$prefix" "$word" qz ;;
        vxbuild:-@|vxbuild:/@)  _vexor_files "$prefix" "$word" spc ;;
        vxview:-@|vxview:/@|vxview:-#|vxview:/#) _vexor_files "$prefix" "$word" ini ;;
        *:-s|*:/s|*:-f|*:/f)    _vexor_files "$prefix" "$word" ;;
        *) return 1 ;;
    esac
}

_vexor() {
    local program=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} prev= quote=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    [[ $cur == [\'\"]* ]] && quote=${cur:0:1}
    # The words as the program will see them: an opening quote and backslashes dropped.
    cur=${cur#[\'\"]}
    cur=${cur//\\/}
    prev=${prev//[\'\"\\]/}
    [[ $program == vxbuild || $program == vxview ]] || program=vxbuild
    COMPREPLY=()

    # An option that takes its value from the next argument.
    local takes='-[sS]|-[aA]|-[fF]|-@|-!|-#|-[sS]!|-[kKbBlLcC]'
    if [[ $prev =~ ^(${takes})$ ]]; then
        _vexor_value "$program" "$prev" "" "$cur"
        _vexor_space
        return 0
    fi

    case $cur in
        -[sS]!*) _vexor_value "$program" "${cur:0:3}" "${cur:0:3}" "${cur:3}" ;;
        -[@!#]* | -[aAfFsS]?*) _vexor_value "$program" "${cur:0:2}" "${cur:0:2}" "${cur:2}" ;;
        -*)
            local options option
            if [[ $program == vxbuild ]]; then
                options='-? -h --help --version -a -@ -u -d -s -s! -r -o -i -p -k -b -l -c -f -!'
            else
                options='--help --version -? -h -k -b -s -l -c -! -@ -#'
            fi
            set -f
            for option in $options; do
                [[ $option == "$cur"* ]] && COMPREPLY+=("$option")
            done
            set +f
            ;;
        *)
            if [[ $program == vxbuild ]]; then _vexor_files "" "$cur" qz
            else _vexor_files "" "$cur" qz vxp
            fi
            ;;
    esac
    _vexor_space
    return 0
}

# A directory, or an option whose value follows, is completed further without a blank after it.
_vexor_space() {
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ || ${COMPREPLY[0]} == -[@#!] || ${COMPREPLY[0]} == -s! ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}

complete -F _vexor vxbuild vxview
