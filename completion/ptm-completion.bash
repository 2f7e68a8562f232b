# bash completion of ptmcfg and ptmres: their commands and options, the settings of ptmcfg with
# the words each takes after NAME=, the drivers on offer to ptmcfg install, and files for ptmres.
# Every candidate comes from the program being completed (PROGRAM --complete WHAT, ptmcfg
# drivers KIND, ptmres list FILE), so what the programs learn is offered without a change here.
# One script for both programs, installed under each name where bash-completion loads
# completions on demand; without bash-completion, source it from ~/.bashrc.

# Takes the shell's quoting off the typed word $1 as far as completing needs it (a leading ~,
# '...', "..." and backslashes; nothing is expanded); the word is left in REPLY.
_ptm_dequote() {
  local word=$1 quote="" c i
  REPLY=""
  if [[ $word == "~" || $word == "~/"* ]]; then
    word=$HOME${word:1}
  fi
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ $quote == "'" ]]; then
      if [[ $c == "'" ]]; then quote=""; else REPLY+=$c; fi
    elif [[ $c == "\\" ]]; then
      i=$((i + 1))
      REPLY+=${word:i:1}
    elif [[ -n $quote ]]; then
      if [[ $c == "$quote" ]]; then quote=""; else REPLY+=$c; fi
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    else
      REPLY+=$c
    fi
  done
}

# Tells whether the word $1 is made of the characters bash splits words at and that occur inside
# the programs' words (the = of NAME=VALUE, a :), as bash gives them as words of their own.
_ptm_break_word() {
  local breaks=${COMP_WORDBREAKS//[^=:]/}
  [[ -n $breaks && -n $1 && -z ${1//[$breaks]/} ]]
}

# Sets words to the command line as the program will see it, cword to the index of the word
# being completed and cur to that word: what bash split at = and : is joined again.
_ptm_words() {
  local word i glue=0
  words=() cword=0
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    word=${COMP_WORDS[i]}
    if ((i > 1)) && _ptm_break_word "$word"; then
      words[${#words[@]} - 1]+=$word
      glue=1
    elif ((glue)); then
      words[${#words[@]} - 1]+=$word
      glue=0
    else
      words+=("$word")
    fi
    if ((i == COMP_CWORD)); then
      cword=$((${#words[@]} - 1))
    fi
  done
  cur=${words[cword]}
}

# Sets COMPREPLY to the candidates in $1 (one a line, each a whole word as the program takes it)
# that begin with what is typed of the word being completed, ignoring case when $2 is "nocase";
# each as readline puts it in place of the text it completes: without the part of the word that
# bash kept apart before it (the NAME= of NAME=VALUE), and quoted for the shell unless that text
# opened a quote of its own.
_ptm_offer() {
  local raw=${COMP_WORDS[COMP_CWORD]} lead typed quote="" candidate rest
  if _ptm_break_word "$raw"; then
    raw="" # right behind the =, which stays where it is
  fi
  _ptm_dequote "${cur:0:${#cur}-${#raw}}"
  lead=$REPLY
  case $raw in
    \'* | \"*)
      quote=${raw:0:1}
      typed=${raw:1}
      ;;
    *)
      _ptm_dequote "$raw"
      typed=$REPLY
      ;;
  esac
  COMPREPLY=()
  while IFS= read -r candidate; do
    if [[ -z $candidate ]]; then
      continue
    elif [[ ${2-} == nocase ]]; then
      [[ ${candidate,,} == "${lead,,}${typed,,}"* ]] || continue
    else
      [[ $candidate == "$lead$typed"* ]] || continue
    fi
    rest=${candidate:${#lead}}
    if [[ -z $rest ]]; then
      continue # nothing left to put in place
    elif [[ -z $quote ]]; then
      printf -v rest '%q' "$rest"
    fi
    COMPREPLY+=("$rest")
  done <<<"$1"
}

# Sets COMPREPLY to the files (or with $1 "-d", the directories) whose names begin with the word
# being completed, below the directory of -C DIR when one was given.
_ptm_files() {
  local kind=${1:--f}
  _ptm_dequote "${COMP_WORDS[COMP_CWORD]}"
  compopt -o filenames 2>/dev/null
  if [[ -n $dir && $REPLY != /* ]]; then
    mapfile -t COMPREPLY < <(cd -- "$dir" 2>/dev/null && compgen "$kind" -- "$REPLY")
  else
    mapfile -t COMPREPLY < <(compgen "$kind" -- "$REPLY")
  fi
}

# Asks the program being completed for the candidates of $@ (WHAT and its argument).
_ptm_ask() {
  "$program" --complete "$@" 2>/dev/null
}

# Runs the program being completed on $@, after the -C DIR given to it; what it prints goes to
# standard output, its errors nowhere.
_ptm_run() {
  local -a at=()
  if [[ -n $dir ]]; then
    at=(-C "$dir")
  fi
  "$program" "${at[@]}" "$@" 2>/dev/null
}

# Reads the options the program takes before its command, as it lists them ("-C DIR",
# "--wait=N"), into _ptm_options (each as typed: "-C", "--wait=") and _ptm_arguments (the
# argument it takes as the next word, "DIR", or nothing).
_ptm_global_options() {
  local line
  _ptm_options=() _ptm_arguments=()
  while IFS= read -r line; do
    if [[ $line == --*=* ]]; then
      _ptm_options+=("${line%%=*}=")
      _ptm_arguments+=("")
    elif [[ -n $line ]]; then
      _ptm_options+=("${line%% *}")
      if [[ $line == *" "* ]]; then _ptm_arguments+=("${line#* }"); else _ptm_arguments+=(""); fi
    fi
  done < <(_ptm_ask global-options)
}

# Walks the options before the command: sets command and command_at (empty and 0 while the word
# being completed comes before the command), dir (the directory of an option whose argument is
# DIR, as -C DIR is, each next one from the one before) and, when the word being completed is
# such an argument, option_argument (its name, "DIR").
_ptm_find_command() {
  local i=1 j word taken
  command="" command_at=0 dir="" option_argument=""
  while ((i < cword)); do
    word=${words[i]}
    if [[ $word == -- ]]; then
      i=$((i + 1))
      break
    elif [[ $word != -?* ]]; then
      break
    fi
    taken=""
    for j in "${!_ptm_options[@]}"; do
      [[ -n ${_ptm_arguments[j]} ]] || continue
      if [[ $word == "${_ptm_options[j]}" ]]; then
        if ((i + 1 == cword)); then
          option_argument=${_ptm_arguments[j]}
          return
        fi
        i=$((i + 1))
        taken=${words[i]}
      elif [[ ${_ptm_options[j]} == -? && $word == "${_ptm_options[j]}"?* ]]; then
        taken=${word:2} # -CDIR
      else
        continue
      fi
      if [[ ${_ptm_arguments[j]} == DIR ]]; then
        _ptm_dequote "$taken"
        # A next -C is taken from the directory of the one before, as the programs take it.
        if [[ -n $dir && $REPLY != /* ]]; then
          dir=$dir/$REPLY
        else
          dir=$REPLY
        fi
      fi
      break
    done
    i=$((i + 1))
  done
  if ((i < cword)); then
    command=${words[i]}
    command_at=$i
  fi
}

# Sets arguments to the command's arguments before the word being completed (dequoted) and
# options_ended when a -- came before it.
_ptm_arguments_given() {
  local i
  arguments=() options_ended=0
  for ((i = command_at + 1; i < cword; i++)); do
    if ((!options_ended)) && [[ ${words[i]} == -- ]]; then
      options_ended=1
    elif ((options_ended)) || [[ ${words[i]} != -?* ]]; then
      _ptm_dequote "${words[i]}"
      arguments+=("$REPLY")
    fi
  done
}

# Offers the options of the command when the word being completed is one; returns whether it is.
_ptm_command_options() {
  if ((options_ended)) || [[ $cur != -* ]]; then
    return 1
  fi
  _ptm_offer "$(_ptm_ask options "$command")"
}

# The part shared by both programs: the words taken apart, then what comes before the command
# (its options, the argument of one, the command itself) completed here; returns 1 when the word
# being completed is the command's, for the program's own function of the command, with
# command, command_at, dir, arguments and options_ended set.
_ptm_start() {
  _ptm_words
  _ptm_dequote "${words[0]}"
  program=$REPLY
  _ptm_global_options
  _ptm_find_command
  COMPREPLY=()
  if [[ $option_argument == DIR ]]; then
    _ptm_files -d
  elif [[ $option_argument == FILE ]]; then
    _ptm_files
  elif [[ -n $option_argument ]]; then
    : # a value the program alone knows
  elif [[ -z $command && $cur == -* ]]; then
    _ptm_offer "$(printf '%s\n' "${_ptm_options[@]}")"
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
  elif [[ -z $command ]]; then
    _ptm_offer "$(_ptm_ask commands)"
  else
    _ptm_arguments_given
    return 1
  fi
  return 0
}

# ptmcfg get NAME
_ptmcfg_get() {
  _ptm_command_options && return
  if ((${#arguments[@]} == 0)); then
    _ptm_offer "$(_ptm_ask settings)" nocase
  fi
}

# ptmcfg set NAME=VALUE...: the names with their =, then the words of the name.
_ptmcfg_set() {
  _ptm_command_options && return
  local name word candidates=""
  if [[ $cur == *=* ]]; then
    _ptm_dequote "${cur%%=*}"
    name=$REPLY
    while IFS= read -r word; do
      candidates+="$name=$word"$'\n'
    done < <(_ptm_ask words "$name")
    _ptm_offer "$candidates" nocase
  else
    _ptm_offer "$(_ptm_ask settings | sed 's/$/=/')" nocase
    compopt -o nospace 2>/dev/null
  fi
}

# ptmcfg drivers KIND
_ptmcfg_drivers() {
  _ptm_command_options && return
  if ((${#arguments[@]} == 0)); then
    _ptm_offer "$(_ptm_ask kinds)"
  fi
}

# ptmcfg install KIND NAME: the drivers of the kind as ptmcfg drivers lists them.
_ptmcfg_install() {
  _ptm_command_options && return
  if ((${#arguments[@]} == 0)); then
    _ptm_offer "$(_ptm_ask kinds)"
  elif ((${#arguments[@]} == 1)); then
    _ptm_offer "$(_ptm_run drivers "${arguments[0]}" | cut -c3-)" nocase
  fi
}

# ptmcfg language LANG: the languages installed with ptmcfg, and none.
_ptmcfg_language() {
  _ptm_command_options && return
  if ((${#arguments[@]} == 0)); then
    _ptm_offer "$(_ptm_ask languages)"
  fi
}

# ptmres extract FILE TYPE ID OUT: the types and ids of the entries ptmres list shows.
_ptmres_extract() {
  _ptm_command_options && return
  case ${#arguments[@]} in
    1) _ptm_offer "$(_ptm_run list "${arguments[0]}" | cut -f3 | sort -u)" ;;
    2) _ptm_offer "$(_ptm_run list "${arguments[0]}" |
      type=${arguments[1]} awk -F '\t' '$3 == ENVIRON["type"] { print $4 }')" ;;
    *) _ptm_files ;;
  esac
}

# Anything else of ptmres: its options, or files.
_ptmres_other() {
  _ptm_command_options || _ptm_files
}

# Completes a command line of the program $1 (ptmcfg, ptmres): what comes before the command
# here, the command's part by the program's function of the command, _$1_COMMAND, or where it
# has none by $2.
_ptm_complete() {
  local words cword cur program command command_at dir option_argument arguments options_ended
  local -a _ptm_options _ptm_arguments
  _ptm_start && return
  if [[ $command =~ ^[a-z0-9-]+$ ]] && declare -F "_$1_${command//-/_}" >/dev/null; then
    "_$1_${command//-/_}"
  else
    "$2"
  fi
}

_ptmcfg() {
  _ptm_complete ptmcfg _ptm_command_options
}

_ptmres() {
  _ptm_complete ptmres _ptmres_other
}

complete -F _ptmcfg ptmcfg
complete -F _ptmres ptmres
