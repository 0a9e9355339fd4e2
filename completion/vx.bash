# bash completion for vx: its verbs, its options and each verb's, libraries (.qz) for -L,
# files for the verbs that take files, and the keywords of the libraries (from vx index)
# for show, edit, view and a word alone; nothing for a pattern of grep.

_vx_verbs='add at check edit grep help html index info init merge new refresh remove show sources view'
_vx_common='-L --library --list --json --color --color=auto --color=always --color=never --no-pager -h --help'

# _vx_options VERB: the options of the verb beyond the common ones.
_vx_options() {
    case $1 in
        index | sources) echo '-0 --null --long' ;;
        add) echo '-@ --from' ;;
        html) echo '-o --output --source-url' ;;
        grep) echo '-w --word-regexp -E --extended-regexp -l --keywords' ;;
    esac
}

_vx() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev= verb= i word
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # The libraries named so far, for the keywords; the verb is the first word that is no option.
    local -a libraries=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -L | --library | --list) ((i + 1 < COMP_CWORD)) && libraries+=("$word" "${COMP_WORDS[i + 1]}"); ((i++)) ;;
            -L?* | --library=* | --list=*) libraries+=("$word") ;;
            -@ | --from | -o | --output | --source-url) ((i++)) ;;
            -*) ;;
            *) [[ -z $verb ]] && verb=$word ;;
        esac
    done
    COMPREPLY=()

    case $prev in
        -L | --library)
            local IFS=$'\n' name
            for name in $(compgen -d -- "$cur"); do COMPREPLY+=("$name/"); done
            for name in $(compgen -f -X '!*.[qQ][zZ]' -- "$cur"); do [[ -d $name ]] || COMPREPLY+=("$name"); done
            compopt -o filenames -o nospace 2>/dev/null
            return 0
            ;;
        --list | -@ | --from)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0
            ;;
        -o | --output)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return 0
            ;;
        --source-url) return 0 ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$_vx_common $(_vx_options "$verb") $([[ -z $verb ]] && echo --version)" -- "$cur"))
        return 0
    fi

    local keywords=
    case $verb in
        '') COMPREPLY=($(compgen -W "$_vx_verbs" -- "$cur")); [[ -n $cur ]] && keywords=1 ;;
        help) COMPREPLY=($(compgen -W "$_vx_verbs" -- "$cur")) ;;
        add | remove | at | new | init)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        html)
            local IFS=$'\n' name
            for name in $(compgen -d -- "$cur"); do COMPREPLY+=("$name/"); done
            for name in $(compgen -f -X '!*.[qQ][zZ]' -- "$cur"); do [[ -d $name ]] || COMPREPLY+=("$name"); done
            compopt -o filenames -o nospace 2>/dev/null
            ;;
        index | info | sources | check | refresh | merge | grep) ;;
        *) keywords=1 ;;  # show, edit, view, and the words after a word alone
    esac
    # A word to look up: the keywords that begin with it, as vx index gives them.
    if [[ -n $keywords ]]; then
        local IFS=$'\n' keyword
        for keyword in $(command vx "${libraries[@]}" --no-pager index -- "$cur" 2>/dev/null); do
            [[ $keyword == "$cur"* ]] && COMPREPLY+=("$keyword")
        done
    fi
    return 0
}

complete -F _vx vx
