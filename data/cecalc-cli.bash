# bash completion for cecalc-cli
#
# Options, the thread count after --jobs, and CSV files and folders for the
# batch mode. The twelve contents of the single mode are numbers that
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
  esac

  local word csv=0 ended=0
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      --csv) csv=1 ;;
      --) ended=1 ;;
    esac
  done

  if ((!ended)) && [[ $cur == -* ]]; then
    local options="--help --version --csv --extras --thickness --hydrogen --heat-input --arc"
    options+=" --working-temperature --joint --shape-factor --t85-target"
    ((csv)) && options+=" --json --xlsx --jobs --separator --decimal --"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if ((csv)); then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -X '!*.[cC][sS][vV]' -- "$cur") $(compgen -d -- "$cur"))
  fi
}
complete -F _cecalc_cli cecalc-cli
