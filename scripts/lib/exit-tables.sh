# The exit statuses of each program as its code gives them, and as its --help, its manual page and
# the README list them. check_exit_tables PROGRAM BINARY MANPAGE prints each list and fails when
# they are not the same.

# The folders whose code decides a program's statuses.
program_folders() {
  case "$1" in
    talvorn) echo import pcboard change ;;
    talvcfg) echo config ;;
    quentrix) echo export ;;
    talvkit) echo kit ;;
  esac
}

# One number a line, sorted, once each.
numbers() { grep -oE '[0-9]+' | sort -n -u | tr '\n' ' ' | sed 's/ $//'; }

# 0, the platform::kExit... names its folders use (through platform/exit_status.h), and for the
# three programs that run through platform::RunProgram its usage status and every DOS error
# number of the run-time error report (platform/runtime_error.h).
code_statuses() {
  local program=$1 folder names=() files=()
  for folder in $(program_folders "$program"); do
    [ -d "$folder" ] && files+=("$folder")
  done
  {
    echo 0
    names=$(grep -rhoE 'kExit[A-Za-z]+' --include='*.cpp' --include='*.h' \
      --exclude='*_test.cpp' --exclude-dir=testing "${files[@]}" | sort -u)
    for name in $names; do
      sed -n "s/^inline constexpr int $name = \([0-9]*\);.*/\1/p" platform/exit_status.h
    done
    if [ "$program" != talvkit ]; then
      sed -n 's/^inline constexpr int kExitUsage = \([0-9]*\);.*/\1/p' platform/exit_status.h
      sed -n '/namespace dos_error/,/}/s/^inline constexpr int k[A-Za-z]* = \([0-9]*\);.*/\1/p' \
        platform/runtime_error.h
    fi
  } | numbers
}

# The lines of --help after "Exit status" that start with two blanks and a number.
help_statuses() {
  "$1" --help | awk '/^Exit status/ {on = 1; next} on && /^  [0-9]/ {
    sub(/^  /, ""); match($0, /^[0-9]+(, [0-9]+)*/); print substr($0, 1, RLENGTH)}' | numbers
}

# The .B/.BR lines of the EXIT STATUS section that start with a number.
man_statuses() {
  awk '/^\.SH/ {on = ($0 ~ /EXIT STATUS/); next} on && /^\.BR? [0-9]/' "$1" | numbers
}

# The rows of the README's exit-code table whose program column names the program, or all.
readme_statuses() {
  awk -v program="$1" -F'|' '/\*\*Exit codes\.\*\*/ {on = 1; next}
    on && /^\| [0-9]/ {if ($3 ~ "(^| )(all|" program ")(,|$| )") print $2}
    on && /^$/ && seen {exit} on && /^\|/ {seen = 1}' README.md | numbers
}

check_exit_tables() {
  local program=$1 code help man readme ok=0
  code=$(code_statuses "$program")
  help=$(help_statuses "$2")
  man=$(man_statuses "$3")
  readme=$(readme_statuses "$program")
  echo "$program: code $code"
  [ "$help" = "$code" ] || { echo "$program: --help lists $help"; ok=1; }
  [ "$man" = "$code" ] || { echo "$program: the manual page lists $man"; ok=1; }
  [ "$readme" = "$code" ] || { echo "$program: the README lists $readme"; ok=1; }
  [ $ok = 0 ] && echo "$program: --help, the manual page and the README list the same"
  return $ok
}
