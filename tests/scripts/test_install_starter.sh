#!/usr/bin/env bash
# scripts/install-starter, as scripts/run calls it, over a made-up build and
# user folders below a temporary folder: where the starter catalogue goes
# (the settings file's "ComponentPath", read as the program reads it), what
# is kept, and what happens when a file stands where a folder should be.
#   test_install_starter.sh SOURCE_DIR
set -uo pipefail
script="$(realpath -- "$1")/scripts/install-starter"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"  # a relative component folder lands here, never in the source tree
failures=0
fail() {
  echo "FAILED: $case: $*"
  failures=$((failures + 1))
}

# A fresh build's starter files and fresh user folders for each case.
setup() {
  case=$1
  rm -rf "$tmp/case"
  mkdir -p "$tmp/case/build/starter/Moxel/Starter" "$tmp/case/build/starter/Materials" "$tmp/case/config/Modulons" \
    "$tmp/case/data"
  echo robot >"$tmp/case/build/starter/Moxel/Starter/Robot.nwm"
  echo map >"$tmp/case/build/starter/moxel.map"
  echo steel >"$tmp/case/build/starter/Materials/SystemMaterials.3ds"
  export XDG_CONFIG_HOME="$tmp/case/config" XDG_DATA_HOME="$tmp/case/data"
  settings="$tmp/case/config/Modulons/2.4.ini"
}
run() {
  out=$("$script" "$tmp/case/build" 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "exit status $status: $out"
}
installed() {  # component folder
  [ -f "$1/Moxel/Starter/Robot.nwm" ] && [ -f "$1/moxel.map" ] || fail "no catalogue in $1: $out"
}
materials() {
  [ -f "$tmp/case/build/Materials/SystemMaterials.3ds" ] || fail "no materials: $out"
}
default="$tmp/case/data/Modulons 2.4"

# Where the catalogue goes: the value the program reads, else the default.
setup "no settings file"
run
installed "$default"
materials

setup "the value of [General]"
printf '[General]\nComponentPath=%s/case/cat/\n' "$tmp" >"$settings"
run
installed "$tmp/case/cat"
[ ! -e "$default" ] || fail "the default was written too"

# Other sections, a key before any section, other case, blanks, "\r\n" line
# ends and the settings writer's quoting with escapes.
setup "quoted, in its section"
printf '%s\r\n' "ComponentPath=$tmp/case/before" "[Other]" "ComponentPath=$tmp/case/other" "; ComponentPath=x" \
  "[general]" "Other=1" "componentpath = \"$tmp/case/my \\\"cat\\\", \\x00e9\\\\x\"  " >"$settings"
run
installed "$tmp/case/my \"cat\", "$'\xc3\xa9'"\\x"
for wrong in before other; do [ ! -e "$tmp/case/$wrong" ] || fail "wrote to $wrong"; done
[ ! -e "$default" ] || fail "the default was written too"

setup "a NUL escape ends the value"
printf '[General]\nComponentPath="%s/case/cut\\x0/rest"\n' "$tmp" >"$settings"
run
installed "$tmp/case/cut"

setup "no value in [General]"
printf '[Other]\nComponentPath=%s/case/other\n' "$tmp" >"$settings"
run
installed "$default"

setup "a folder where the settings file should be"
mkdir "$settings"
run
installed "$default"

# Files already there are kept, and a changed one is named.
setup "kept files"
mkdir -p "$default/Moxel/Starter"
echo mine >"$default/Moxel/Starter/Robot.nwm"
echo mine >"$default/moxel.map"
run
[ "$(cat "$default/Moxel/Starter/Robot.nwm")" = mine ] || fail "replaced the user's file"
[ "$(cat "$default/moxel.map")" = mine ] || fail "replaced the user's map"
[[ $out == *"kept your $default/Moxel/Starter/Robot.nwm"* ]] || fail "not named: $out"

# Something in the way: named, the catalogue left out, the rest installed.
for blocker in "Modulons 2.4" "Modulons 2.4/Moxel"; do
  setup "a file at $blocker"
  mkdir -p "$(dirname "$tmp/case/data/$blocker")"
  echo x >"$tmp/case/data/$blocker"
  run
  [[ $out == *"$tmp/case/data/$blocker is not a folder but stands where the catalogue folder"*"without the starter catalogue"* ]] ||
    fail "not named: $out"
  [ "$(cat "$tmp/case/data/$blocker")" = x ] || fail "the file was changed"
  materials
done

setup "a file where a folder inside the catalogue should be"
mkdir -p "$default/Moxel"
echo x >"$default/Moxel/Starter"
run
[[ $out == *"$default/Moxel/Starter is in the way"* ]] || fail "not named: $out"
[ -f "$default/moxel.map" ] || fail "the map was left out"
materials

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cases passed"
