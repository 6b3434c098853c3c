#!/usr/bin/env bash
# Shows the line behind each hardening feature of an ELF executable, and fails unless it has them
# all: a position-independent executable, read-only relocations bound at start-up (GNU_RELRO with
# BIND_NOW), the stack protector, at least one fortified call (a _chk function), a stack that is
# not executable and, on x86-64, the endbr64 landing pad that -fcf-protection puts at the start
# of teldir's main(), which it finds through the C runtime's _start, so that a stripped executable
# is checked too. packaging/README.md says what the endbr64 does and does not give.
#
# A dynamically linked executable shows the stack protector and its fortified calls in the
# symbols it takes from the C library. A statically linked one holds the C library itself, whose
# own code calls those functions too, so there a call from teldir's own code is looked for: from
# main() or a C++ function outside the std namespaces, in a disassembly with the symbol table. A
# stripped static executable has none; for it, give the build's unstripped one with
# --symbols-from: its code (.text) must be the same bytes, and the calls are looked for there.
#
# Usage: check_hardening.sh [--symbols-from UNSTRIPPED] EXECUTABLE
# OBJDUMP and OBJCOPY name GNU binutils for the executable's processor, as CMake finds them for a
# cross build (CMAKE_OBJDUMP and CMAKE_OBJCOPY in its CMakeCache.txt); by default, the build
# machine's own.
set -euo pipefail
usage() { echo "usage: $0 [--symbols-from UNSTRIPPED] EXECUTABLE" >&2; exit 2; }
unstripped=
if [ "${1:-}" = --symbols-from ]; then
  [ $# -ge 2 ] || usage
  unstripped=$2
  shift 2
fi
[ $# -eq 1 ] || usage
executable=$1
file_header=$(readelf -W --file-header "$executable")
segments=$(readelf -W --program-headers "$executable")
dynamic=$(readelf -W --dynamic "$executable")
objdump=${OBJDUMP:-objdump} objcopy=${OBJCOPY:-objcopy}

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

# Prints "FUNCTION calls CALLEE" for each call in the disassembly from one of teldir's own
# functions, main() or a C++ function outside the std namespaces.
own_calls() {
  awk '/^[0-9a-f]+ <.*>:$/ { function_name = substr($2, 2, length($2) - 3) }
       /\t(call|bl|brasl)[a-z]*[ \t]/ && match($0, /<[^>+]+>$/) {
         callee = substr($0, RSTART + 1, RLENGTH - 2)
         if (function_name == "main" || function_name ~ /^_Z([0-9]|N12_GLOBAL__N_1)/)
           print function_name " calls " callee
       }' <<<"$1"
}

show "PIE" "$file_header" 'Type: +DYN '
show "PIE flag" "$dynamic" '\(FLAGS_1\).* PIE'
show "RELRO" "$segments" '^ *GNU_RELRO '
show "BIND_NOW" "$dynamic" '\(FLAGS\).* BIND_NOW'
if grep -q 'Requesting program interpreter' <<<"$segments"; then
  symbols=$(readelf -W --dyn-syms "$executable")
  show "stack protector" "$symbols" ' __stack_chk_fail(@| |$)'
  show "fortified call" "$symbols" ' __[a-z0-9_]+_chk(@| |$)'
else
  echo "statically linked:     no program interpreter"
  code_of=$executable
  if ! readelf -W --section-headers "$executable" | grep ' \.symtab ' >/dev/null; then
    [ -n "$unstripped" ] ||
      { echo "check_hardening.sh: $executable is static and stripped: give its unstripped build with --symbols-from" >&2; exit 2; }
    text=$(mktemp)
    trap 'rm -f "$text" "$text.unstripped"' EXIT
    "$objcopy" -O binary --only-section=.text "$executable" "$text"
    "$objcopy" -O binary --only-section=.text "$unstripped" "$text.unstripped"
    cmp -s "$text" "$text.unstripped" ||
      { echo "$executable and $unstripped differ in their code (.text)"; exit 1; }
    echo "symbols from:          $unstripped, whose code (.text) is the same bytes"
    code_of=$unstripped
  fi
  calls=$(own_calls "$("$objdump" -d --no-show-raw-insn "$code_of")")
  show "stack protector" "$calls" ' calls __stack_chk_fail(_local)?$'
  show "fortified call" "$calls" ' calls __[a-z0-9_]+_chk$'
fi
show "non-executable stack" "$segments" '^ *GNU_STACK( +0x[0-9a-f]+){5} +RW +0x'
if grep -qE 'Machine: +Advanced Micro Devices X86-64' <<<"$file_header"; then
  # The C runtime's _start hands main()'s address to __libc_start_main in %rdi; objdump shows
  # the address it loads after a '#', with 0x before it where the executable has no symbols.
  entry=$(sed -nE 's/^ *Entry point address: +(0x[0-9a-f]+)$/\1/p' <<<"$file_header")
  start_code=$("$objdump" -d --no-show-raw-insn --start-address="$entry" \
    --stop-address=$((entry + 64)) "$executable")
  main=$(sed -nE 's/.*(lea|mov) +[^,]*,%rdi +# (0x)?([0-9a-f]+).*/\3/p' <<<"$start_code" | sed -n 1p)
  main_code=
  if [ -n "$main" ]; then
    main_code=$("$objdump" -d --no-show-raw-insn --start-address=0x"$main" \
      --stop-address=$((0x$main + 4)) "$executable" | grep -E '^ +[0-9a-f]+:')
  fi
  show "endbr64 at main()" "$main_code" '^ +[0-9a-f]+:[[:space:]]+endbr64$'
fi
[ "$missing" -eq 0 ] || { echo "$executable lacks some hardening"; exit 1; }
