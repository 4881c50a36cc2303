# bash completion for travoxa-cli: commands, options, option values, and files
# by their extension (GPX files, ZIP files and text lists for convert, address-book
# folders for list, Access files for sql and check, commands after help).
# Installed as share/bash-completion/completions/travoxa-cli.
_travoxa_cli() {
  local cur prev words cword split
  _init_completion -s || return

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'convert list sql check help --help --version' -- "$cur")
    return
  fi

  case ${words[1]} in
    help)
      ((cword == 2)) && mapfile -t COMPREPLY < <(compgen -W 'convert list sql check' -- "$cur")
      ;;
    convert)
      case $prev in
        --planner | --templates)
          _filedir -d
          return
          ;;
        --kind)
          mapfile -t COMPREPLY < <(compgen -W 'gpx db' -- "$cur")
          return
          ;;
        --dialect)
          mapfile -t COMPREPLY < <(compgen -W 'g o' -- "$cur")
          return
          ;;
        --today | --g-host | --o-host | --name)
          return
          ;;
      esac
      $split && return
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--planner --force-folder --caches-only --name
          --templates --dry-run --print-sql --quiet --verbose --kind --dialect --today
          --g-host --o-host --help' -- "$cur")
      elif [[ " ${words[*]} " == *" --kind "* || " ${words[*]} " == *" --kind="* ]]; then
        # With --kind the file may have any name.
        _filedir
      else
        _filedir '@(gpx|zip|db)'
      fi
      ;;
    list)
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--partial --help' -- "$cur")
      else
        _filedir -d
      fi
      ;;
    check)
      [[ $prev == --password ]] && return
      if [[ $prev == --password-file ]]; then
        _filedir
        return
      fi
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--password-file --password --help' -- "$cur")
      else
        _filedir mdb
      fi
      ;;
    sql)
      [[ $prev == --password ]] && return
      if [[ $prev == --password-file ]]; then
        _filedir
        return
      fi
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--create --partial --password-file --password --help' -- "$cur")
      else
        _filedir mdb
      fi
      ;;
  esac
} &&
  complete -F _travoxa_cli travoxa-cli
