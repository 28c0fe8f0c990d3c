# bash completion for cecalc-cli
#
# Options, the thread count after --jobs, CSV files and folders for the
# batch mode, and certificate files (.json, .xml) and folders for
# --certificates. The twelve contents of the single mode are numbers that
# nothing could guess, so they get no completion.
_cecalc_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}

  if [[ $prev == --jobs ]]; then
    local cores
    cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
    COMPREPLY=($(compgen -W "$(seq 1 "$cores")" -- "$cur"))
    return
  fi

  if [[ $prev == --xlsx ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -X '!*.[xX][lL][sS][xX]' -- "$cur") $(compgen -d -- "$cur"))
    return
  fi

  case $prev in
    --thickness | --hydrogen | --heat-input | --arc) return ;;
    --working-temperature | --shape-factor | --t85-target) return ;;
    --joint)
      COMPREPLY=($(compgen -W "bead butt corner tee" -- "$cur"))
      return
      ;;
    --separator)
      COMPREPLY=($(compgen -W "comma semicolon tab" -- "$cur"))
      return
      ;;
    --decimal)
      COMPREPLY=($(compgen -W "comma point" -- "$cur"))
      return
      ;;
    --below-limit)
      COMPREPLY=($(compgen -W "limit zero" -- "$cur"))
      return
      ;;
  esac

  local word csv=0 certificates=0 ended=0
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      --csv) csv=1 ;;
      --certificates) certificates=1 ;;
      --) ended=1 ;;
    esac
  done

  if ((!ended)) && [[ $cur == -* ]]; then
    local options="--help --version --csv --certificates --extras --thickness --hydrogen"
    options+=" --heat-input --arc --working-temperature --joint --shape-factor --t85-target"
    ((csv || certificates)) && options+=" --json --xlsx --jobs --separator --decimal --"
    ((certificates)) && options+=" --below-limit"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if ((csv)); then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -X '!*.[cC][sS][vV]' -- "$cur") $(compgen -d -- "$cur"))
  elif ((certificates)); then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -X '!*.[jJ][sS][oO][nN]' -- "$cur")
      $(compgen -f -X '!*.[xX][mM][lL]' -- "$cur") $(compgen -d -- "$cur"))
  fi
}
complete -F _cecalc_cli cecalc-cli
