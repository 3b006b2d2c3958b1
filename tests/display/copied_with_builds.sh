#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The display example copied with `cp -r` after a build in the repository, so with its build
# folder, and set to 20 revolutions a second: the commands of its README's copy section, typed one
# by one in the copy, must each work on the copy or stop with a message, and none may run, watch or
# measure the repository's 25 revolutions a second firmware. Then, with the build folder removed
# as the build's message says, the same commands build, watch and measure the copy's own firmware
# (4000-tick slots).
#
#   tests/display/copied_with_builds.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$3
readme=examples/display/README.md
# shellcheck source=../../scripts/document-blocks.bash
source "$source_dir/scripts/document-blocks.bash"

rm -rf "$work"
mkdir -p "$work/repo/examples"
repo=$(cd "$work/repo" && pwd)
cp -r "$source_dir/globe" "$repo/globe"
cp -r "$source_dir/examples/display" "$repo/examples/display"
rm -rf "$repo/examples/display/build" "$repo/examples/display"/build-*
ln -s "$build_dir" "$repo/build"

# The README's first block, built in the repository, and the commands of its copy section after
# the copy itself (its cp, cd and rm lines).
in_repository="" copy_commands=""
take_blocks() {
    local body=$4
    if [[ -z $in_repository && $3 == "run in: examples/display" ]]; then
        in_repository=$body
    elif [[ -z $copy_commands && $2 == sh && $body == *"cp -r "* ]]; then
        copy_commands=$(grep -vE '^(cp|cd|rm) ' <<<"$body")
    fi
}
document_blocks "$source_dir/$readme" take_blocks
[[ -n $in_repository && -n $copy_commands ]] || {
    echo "$readme has no block run in examples/display, or no block that copies the example" >&2
    exit 1
}
copy_commands=${copy_commands//\/path\/to\/globe-repo/$repo}

(cd "$repo/examples/display" && bash -e -o pipefail -c "$in_repository") >"$work/in-repository.log" 2>&1 || {
    echo "the README's build in the repository failed:" >&2
    cat "$work/in-repository.log" >&2
    exit 1
}
copy=$work/my-display
cp -r "$repo/examples/display" "$copy"
[[ -f $copy/build-emulator/CMakeCache.txt ]] || { echo "the copy has no build folder to test" >&2; exit 1; }
# change_copy FILE PATTERN TEXT: replaces what PATTERN (sed's, without a slash) matches in the
# copy's FILE with TEXT; the file must hold a match.
change_copy() {
    grep -q -- "$2" "$copy/$1" || { echo "the copy's $1 has nothing that '$2' matches" >&2; exit 1; }
    sed -i "s/$2/$3/" "$copy/$1"
}
change_copy display_config.h '^#define DISPLAY_REVOLUTIONS_PER_SECOND .*' \
    '#define DISPLAY_REVOLUTIONS_PER_SECOND 20'
# Its test build runs 20 revolutions, the globe for 10 and the banner for 5, and back: the cost
# report counts every instruction under QEMU, which takes seconds for the preset's 130.
change_copy display_config.h '^#define DISPLAY_GLOBE_REVOLUTIONS .*' '#define DISPLAY_GLOBE_REVOLUTIONS 10'
change_copy display_config.h '^#define DISPLAY_BANNER_REVOLUTIONS .*' '#define DISPLAY_BANNER_REVOLUTIONS 5'
change_copy CMakePresets.json '"DISPLAY_RUN_REVOLUTIONS": "[0-9]*"' '"DISPLAY_RUN_REVOLUTIONS": "20"'

faults=0
fault() {
    echo "FAULT: $*" >&2
    faults=$((faults + 1))
}
# Runs each command in the copy, one by one, whatever the one before it did; leaves each one's
# status and output in status[i] and said[i].
declare -a commands status said
mapfile -t commands <<<"$copy_commands"
type_commands() {
    local i
    for i in "${!commands[@]}"; do
        status[i]=0
        said[i]=$(cd "$copy" && bash -c "${commands[i]}" 2>&1 </dev/null) || status[i]=$?
        printf '$ %s\n(status %d)\n%s\n' "${commands[i]}" "${status[i]}" "${said[i]}"
    done
}

echo "== in the copy, with the repository's build folder"
type_commands
for i in "${!commands[@]}"; do
    if [[ ${status[i]} -eq 0 && ${said[i]} == *3200* ]]; then
        fault "'${commands[i]}' passes on the repository's firmware (3200-tick slots)"
    elif [[ ${status[i]} -ne 0 && -z ${said[i]} ]]; then
        fault "'${commands[i]}' fails without a message"
    fi
    case ${commands[i]} in
    "cmake --build"*)
        [[ ${status[i]} -ne 0 && ${said[i]} == *"belongs to another"* ]] ||
            fault "the build does not stop at the copied build folder"
        ;;
    ./run-on-qemu.sh*)
        [[ ${status[i]} -ne 0 && ${said[i]} == *"is not this folder's firmware"* ]] ||
            fault "run-on-qemu.sh does not refuse the copied image"
        ;;
    *display_watch*)
        [[ ${status[i]} -ne 0 ]] || fault "display_watch passes a run of the copied build folder"
        ;;
    esac
done

# Built without the preset, as docs/firmware.md builds it (make's own folder tells the copy).
plain_status=0
plain_said=$(cd "$copy" && cmake --build build-emulator 2>&1) || plain_status=$?
[[ $plain_status -ne 0 && $plain_said == *"belongs to another"* ]] ||
    fault "cmake --build build-emulator does not stop at the copied build folder: $plain_said"

echo "== in the copy, its build folder removed as the build says"
rm -rf "$copy/build-emulator"
type_commands
for i in "${!commands[@]}"; do
    [[ ${status[i]} -eq 0 ]] || fault "'${commands[i]}' fails in the copy without its build folder"
    [[ ${said[i]} != *3200* && ${said[i]} != *"25 revolutions"* ]] ||
        fault "'${commands[i]}' speaks of the repository's 25 revolutions a second"
    case ${commands[i]} in
    *display_watch*)
        [[ ${said[i]} == *"column period of the globe: 4000 ticks of 16000000 Hz"* ]] ||
            fault "display_watch does not watch the copy's 4000-tick slots"
        ;;
    *display-cost.sh*)
        [[ ${said[i]} == *"20 revolutions a second"* && ${said[i]} == *"of its 4000-cycle slots"* ]] ||
            fault "the cost report does not measure the copy's 4000-cycle slots"
        ;;
    esac
done
for what in display_watch display-cost.sh; do
    [[ $copy_commands == *"$what"* ]] || fault "the copy section of $readme runs no $what"
done
if [[ $faults -gt 0 ]]; then
    echo "$faults faults" >&2
    exit 1
fi
echo "the copy builds, watches and measures its own firmware, or stops with a message"
