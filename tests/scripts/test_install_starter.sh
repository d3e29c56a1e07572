#!/usr/bin/env bash
# scripts/install-starter, as scripts/run calls it, over a made-up build and
# user folders below a temporary folder: where the starter catalogue goes
# (the folder the program's own reading of the settings file gives, asked of
# the build's helper zscomponentfolder), what is kept, and what happens when a
# file stands where a folder should be.
#   test_install_starter.sh SOURCE_DIR ZSCOMPONENTFOLDER
set -uo pipefail
script="$(realpath -- "$1")/scripts/install-starter"
helper="$(realpath -- "$2")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"  # a relative build folder lands here, never in the source tree
failures=0
fail() {
  echo "FAILED: $case: $*"
  failures=$((failures + 1))
}

# A fresh build's starter files (and the helper) and fresh user folders for
# each case.
setup() {
  case=$1
  rm -rf "$tmp/case"
  mkdir -p "$tmp/case/build/starter/Moxel/Starter" "$tmp/case/build/starter/Materials" "$tmp/case/build/bin" \
    "$tmp/case/config/Modulons" "$tmp/case/data"
  echo robot >"$tmp/case/build/starter/Moxel/Starter/Robot.nwm"
  echo map >"$tmp/case/build/starter/moxel.map"
  echo steel >"$tmp/case/build/starter/Materials/SystemMaterials.3ds"
  ln -s "$helper" "$tmp/case/build/bin/zscomponentfolder"
  export XDG_CONFIG_HOME="$tmp/case/config" XDG_DATA_HOME="$tmp/case/data"
  settings="$tmp/case/config/Modulons/2.4.ini"
  build="$tmp/case/build"
}
run() {
  out=$("$script" "$build" 2>&1 </dev/null)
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

setup "no settings file"
run
installed "$default"
materials

# Where the catalogue goes: the folder the program reads from the settings
# file, whatever the file holds. Each case is a settings file, given as
# printf's format with @T@ for the temporary folder, and the folder expected
# below that folder ("default": the data folder's "Modulons 2.4").
while IFS='|' read -r what format expected; do
  [ -n "$what" ] || continue
  setup "$what"
  # shellcheck disable=SC2059
  format=${format//@T@/$tmp}
  printf "${format//@t@/${tmp#/}}" >"$settings"
  run
  [ "$expected" = default ] && expected=$default || expected="$tmp/$expected"
  installed "$expected"
  materials
  [ "$expected" = "$default" ] || [ ! -e "$default" ] || fail "the default was written too"
done <<'CASES'
an empty settings file||default
the value of [General]|[General]\nComponentPath=@T@/case/cat/\n|case/cat
no section: [General]|ComponentPath=@T@/case/nosection\n|case/nosection
section name in other case|[general]\nComponentPath=@T@/case/lower\n|case/lower
key in other case: not the key|[General]\ncomponentpath=@T@/case/lowerkey\n|default
another section only|[Other]\nComponentPath=@T@/case/other\n|default
a comment after the value|[General]\nComponentPath=@T@/case/commented ; old folder\n|case/commented
a key given twice: the last|[General]\nComponentPath=@T@/case/first\nComponentPath=@T@/case/second\n|case/second
@String()|[General]\nComponentPath=@String(@T@/case/str)\n|case/str
a percent-encoded key|[General]\n%%43omponentPath=@T@/case/percent\n|case/percent
quoted with escapes|[General]\nComponentPath="@T@/case/my \\"cat\\", \\x00e9"\n|case/my "cat", é
CR LF line ends and blanks|[General]\r\nComponentPath =  @T@/case/crlf  \r\n|case/crlf
an empty value|[General]\nComponentPath=\n|default
a folder name starting with a dash|[General]\nComponentPath=@T@/case/-o\n|case/-o
"#", "%" and a backslash in names|[General]\nComponentPath=@T@/case/a#b%%23c\\\\d%%\n|case/a#b%23c\d%
a name starting with "#"|[General]\nComponentPath=@T@/case/#x\n|case/#x
CASES

# Control characters other than NUL are part of the folder's name: an
# escaped tab and an escaped line end.
setup "an escaped tab"
printf '[General]\nComponentPath=%s/case/t\\tab\n' "$tmp" >"$settings"
run
installed "$tmp/case/t"$'\t'"ab"
[[ $out != *"is used"* ]] || fail "refused: $out"
setup "an escaped line end"
printf '[General]\nComponentPath=%s/case/line\\nend\n' "$tmp" >"$settings"
run
installed "$tmp/case/line"$'\n'"end"
[[ $out != *"is used"* ]] || fail "refused: $out"

# A value the program cannot take as a folder's name is refused, said on
# the console, and the default folder is used: a path with a NUL in it
# (which would cut the name short), a list (a comma outside quotes) and a
# value that is no text.
refused() {  # what the console says
  run
  installed "$default"
  [[ $out == *"$1"* ]] || fail "the refusal is not said: $out"
}
while IFS='|' read -r what value reason; do
  [ -n "$what" ] || continue
  setup "$what"
  printf '[General]\nComponentPath=%s\n' "${value//@T@/$tmp}" >"$settings"
  refused "$reason"
done <<'CASES'
a NUL escape|"@T@/case/cut\0/rest"|holds a NUL
a list|@T@/case/My Components, old|is a list (a comma outside quotes)
@Invalid()|@Invalid()|"@Invalid()" (ComponentPath) is not a folder's name
a relative path|zs/dir|"zs/dir" (ComponentPath) is not an absolute path
what reads as an option|--target-directory=@T@/case/opt|is not an absolute path
CASES
setup "a NUL byte"
printf '[General]\nComponentPath=%s/case/nul\0/rest\n' "$tmp" >"$settings"
refused "/case/nul\\0/rest\" (ComponentPath) holds a NUL"
[ ! -e "$tmp/case/nul" ] || fail "took the name cut at the NUL"

setup "a folder where the settings file should be"
mkdir "$settings"
run
installed "$default"

# A build folder named with a leading dash (relative) is a folder, not
# options of the commands that copy.
setup "a build folder starting with a dash"
mv "$tmp/case/build" "$tmp/case/-build"
out=$(cd "$tmp/case" && "$script" -build 2>&1)
[ $? -eq 0 ] || fail "exit status: $out"
installed "$default"
[ -f "$tmp/case/-build/Materials/SystemMaterials.3ds" ] || fail "no materials: $out"

# Long lines complete (the settings reader is the program's): a value of
# 160 KB and a value followed by 80 KB of blanks, within the 1 MiB a
# settings file may have.
setup "a value of 160 KB"
{ printf '[General]\nComponentPath=%s/case/' "$tmp"; head -c 163840 /dev/zero | tr '\0' a; printf '\n'; } >"$settings"
run
materials
setup "a value followed by 80 KB of blanks"
{ printf '[General]\nComponentPath=%s/case/blanks' "$tmp"; head -c 81920 /dev/zero | tr '\0' ' '; printf '\n'; } >"$settings"
run
installed "$tmp/case/blanks"

setup "no helper: the catalogue is left out, said so"
rm "$tmp/case/build/bin/zscomponentfolder"
run
[[ $out == *"did not say where the catalogue lives"* ]] || fail "not named: $out"
[ ! -e "$default" ] || fail "guessed a folder"
materials

# Files already there are kept, and a changed one is named.
setup "kept files"
mkdir -p "$default/Moxel/Starter"
echo mine >"$default/Moxel/Starter/Robot.nwm"
echo mine >"$default/moxel.map"
run
[ "$(cat "$default/Moxel/Starter/Robot.nwm")" = mine ] || fail "replaced the user's file"
[ "$(cat "$default/moxel.map")" = mine ] || fail "replaced the user's map"
[[ $out == *"kept your $default/Moxel/Starter/Robot.nwm"* ]] || fail "not named: $out"

# A later install replaces what an earlier one wrote and nobody changed (an
# older gripper), keeps a file the user changed since, and names only that.
setup "an earlier install"
echo "gripper 1" >"$build/starter/Moxel/Starter/Gripper.nwm"
run
echo "robot, mine" >"$default/Moxel/Starter/Robot.nwm"
echo "robot 2" >"$build/starter/Moxel/Starter/Robot.nwm"
echo "gripper 2" >"$build/starter/Moxel/Starter/Gripper.nwm"
echo "steel 2" >"$build/starter/Materials/SystemMaterials.3ds"
run
[ "$(cat "$default/Moxel/Starter/Gripper.nwm")" = "gripper 2" ] || fail "kept the unchanged earlier gripper: $out"
[ "$(cat "$tmp/case/build/Materials/SystemMaterials.3ds")" = "steel 2" ] || fail "kept the earlier materials: $out"
[ "$(cat "$default/Moxel/Starter/Robot.nwm")" = "robot, mine" ] || fail "replaced the user's changed file"
[[ $out == *"kept your $default/Moxel/Starter/Robot.nwm"* ]] || fail "the changed file is not named: $out"
[[ $out != *"kept your $default/Moxel/Starter/Gripper.nwm"* ]] || fail "the replaced file is named as kept: $out"
# ... and the next one again: the record followed the update, and the user's
# file stays the user's, also once the shipped one changes again.
echo "gripper 3" >"$build/starter/Moxel/Starter/Gripper.nwm"
echo "robot 3" >"$build/starter/Moxel/Starter/Robot.nwm"
run
[ "$(cat "$default/Moxel/Starter/Gripper.nwm")" = "gripper 3" ] || fail "kept the gripper of the last install: $out"
[ "$(cat "$default/Moxel/Starter/Robot.nwm")" = "robot, mine" ] || fail "replaced the user's changed file later"
# A record that is a link is not followed when written.
ln -sf "$tmp/case/elsewhere" "$default/Moxel/.starter-manifest"
run
[ ! -e "$tmp/case/elsewhere" ] || fail "wrote through a link"
[ -f "$default/Moxel/.starter-manifest" ] && ! [ -L "$default/Moxel/.starter-manifest" ] || fail "no record written"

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
