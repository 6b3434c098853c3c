#!/usr/bin/env bash
# Shows the readelf line behind each hardening feature of an ELF executable, and fails unless it
# has them all: a position-independent executable, read-only relocations bound at start-up
# (GNU_RELRO with BIND_NOW), the stack protector, at least one fortified call (a _chk function),
# a stack that is not executable and, on x86-64, the endbr64 landing pad that -fcf-protection puts
# at the start of teldir's main(). That landing pad is all it checks of -fcf-protection: the
# executable is not marked for indirect branch tracking or shadow stacks where the C runtime's
# start files are not, as on Debian 12, so no control-flow integrity is checked or promised.
# Usage: check_hardening.sh EXECUTABLE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 EXECUTABLE" >&2; exit 2; }
file_header=$(readelf -W --file-header "$1")
segments=$(readelf -W --program-headers "$1")
dynamic=$(readelf -W --dynamic "$1")
symbols=$(readelf -W --dyn-syms "$1")

missing=0
# Prints the first line of the text that matches the pattern, with its spaces squeezed, after
# the feature's name; or says that the feature is missing.
show() {
  local feature=$1 text=$2 pattern=$3 line
  if line=$(grep -E -m 1 -- "$pattern" <<<"$text"); then
    printf '%-22s %s\n' "$feature:" "$(tr -s ' ' <<<"$line" | sed 's/^ //')"
  else
    printf '%-22s MISSING (no line matches %s)\n' "$feature:" "$pattern"
    missing=1
  fi
}
show "PIE" "$file_header" 'Type: +DYN '
show "PIE flag" "$dynamic" '\(FLAGS_1\).* PIE'
show "RELRO" "$segments" '^ *GNU_RELRO '
show "BIND_NOW" "$dynamic" '\(FLAGS\).* BIND_NOW'
show "stack protector" "$symbols" ' __stack_chk_fail(@| |$)'
show "fortified call" "$symbols" ' __[a-z0-9_]+_chk(@| |$)'
show "non-executable stack" "$segments" '^ *GNU_STACK( +0x[0-9a-f]+){5} +RW +0x'
if grep -qE 'Machine: +Advanced Micro Devices X86-64' <<<"$file_header"; then
  # main() is found through the C runtime's _start, which hands its address to
  # __libc_start_main in %rdi; that works on a stripped executable too. objdump shows the
  # address it loads after a '#'.
  entry=$(sed -nE 's/^ *Entry point address: +(0x[0-9a-f]+)$/\1/p' <<<"$file_header")
  start_code=$(objdump -d --no-show-raw-insn --start-address="$entry" \
    --stop-address=$((entry + 64)) "$1")
  main=$(sed -nE 's/.*(lea|mov) +[^,]*,%rdi +# ([0-9a-f]+).*/\2/p' <<<"$start_code" | head -n 1)
  main_code=
  if [ -n "$main" ]; then
    main_code=$(objdump -d --no-show-raw-insn --start-address=0x"$main" \
      --stop-address=$((0x$main + 4)) "$1" | grep -E '^ +[0-9a-f]+:')
  fi
  show "endbr64 at main()" "$main_code" '^ +[0-9a-f]+:[[:space:]]+endbr64$'
fi
[ "$missing" -eq 0 ] || { echo "$1 lacks some hardening"; exit 1; }
