#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs every command the documents show, read from the documents themselves, so that a changed
# command is tested as changed. The convention, which CONTRIBUTING.md describes:
#
# - Each ```sh block of a document runs, in the document's order, with bash -e -o pipefail, in a
#   folder of its own for the document: a copy of the repository's files (as git lists them) in
#   which build/ is the README's build, the one this test belongs to. HOME is an empty folder of
#   the document's, so a block may install under "$HOME". Each block is a shell of its own.
#   build/ is a link to the README's build, which builds the repository's sources, not the copy's.
# - An HTML comment on the line just before a block's fence marks it:
#     <!-- run: ci -->    the block is run by CI (.ci/run), not here: every line of it must be a
#                         step that `.ci/run --steps` lists, word for word;
#     <!-- file: NAME --> the block (of any language) is written to NAME in the document's folder
#                         before the blocks after it run, for a file those commands use.
#   Any other mark is an error, so that a mistyped one is not taken for a command.
#
#   tests/document_commands.sh SOURCE_DIR BUILD_DIR WORK_DIR DOCUMENT...
#
# DOCUMENT is a path relative to SOURCE_DIR. Each failure names the document, the line of the
# block's fence, the command and what it printed; the exit status is 1 if any block failed.
set -euo pipefail

if [ "$#" -lt 4 ]; then
    echo "usage: tests/document_commands.sh SOURCE_DIR BUILD_DIR WORK_DIR DOCUMENT..." >&2
    exit 2
fi
# A block that runs the test suite, unmarked, would run this test again inside itself, for ever.
if [ -n "${GLOBE_DOCUMENT_BLOCK:-}" ]; then
    echo "the block $GLOBE_DOCUMENT_BLOCK runs the documents' test again: a block that runs the" \
        "test suite is CI's (<!-- run: ci -->)" >&2
    exit 1
fi
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work_dir=$3
shift 3

# shellcheck source=../scripts/document-blocks.bash
source "$source_dir/scripts/document-blocks.bash"

ci_steps=$(bash "$source_dir/.ci/run" --steps)
failures=0
document=""
folder=""

fail() {
    echo "FAILED $document:$1: $2" >&2
    failures=$((failures + 1))
}

indented() {
    sed 's/^/    /'
}

run_block() {
    local line=$1 language=$2 mark=$3 body=$4
    case "$mark" in
    "")
        [ "$language" = sh ] || return 0
        local output status=0
        output=$(cd "$folder/repo" && HOME="$folder/home" GLOBE_DOCUMENT_BLOCK="$document:$line" \
            bash -e -o pipefail -c "$body" 2>&1 </dev/null) ||
            status=$?
        if [ "$status" -eq 0 ]; then
            echo "ran $document:$line"
            printf '%s' "$body" | indented
        else
            fail "$line" "the block exited with status $status"
            {
                printf '%s' "$body" | indented
                echo "  printed:"
                printf '%s\n' "$output" | indented
            } >&2
        fi
        ;;
    "run: ci")
        if [ "$language" != sh ]; then
            fail "$line" "a $language block is marked as run by CI; only sh blocks are commands"
            return 0
        fi
        local command steps_missing=0
        while IFS= read -r command; do
            [ -n "$command" ] || continue
            if ! grep -qxF -- "$command" <<<"$ci_steps"; then
                fail "$line" "marked as run by CI, but .ci/run has no step '$command'; its steps:"
                printf '%s\n' "$ci_steps" | indented >&2
                steps_missing=1
            fi
        done <<<"$body"
        [ "$steps_missing" -eq 1 ] || echo "CI runs $document:$line"
        ;;
    "file: "*)
        local name=${mark#file: }
        if [[ $name == /* || $name == *..* || -z $name ]]; then
            fail "$line" "the file name '$name' is not a plain path inside the document's folder"
            return 0
        fi
        mkdir -p "$(dirname "$folder/repo/$name")"
        printf '%s' "$body" >"$folder/repo/$name"
        echo "wrote $document:$line to $name"
        ;;
    *)
        fail "$line" "unknown mark '<!-- $mark -->' before a block (run: ci or file: NAME)"
        ;;
    esac
}

if ! git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    echo "$source_dir is no git checkout: the documents' folders are copies of what git lists" >&2
    exit 2
fi
rm -rf "$work_dir"
mkdir -p "$work_dir"
for document in "$@"; do
    if [ ! -f "$source_dir/$document" ]; then
        fail 0 "no such document"
        continue
    fi
    folder="$work_dir/$(echo "$document" | tr '/.' '__')"
    mkdir -p "$folder/repo" "$folder/home"
    # The repository's files as git lists them (those not ignored, committed or not), without
    # any build folder, and the README's build as build/.
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [ ! -e "$file" ] || printf '%s\0' "$file" # a tracked file deleted is not copied
        done | tar --null -T - -cf -) | tar -C "$folder/repo" -xf -
    ln -s "$build_dir" "$folder/repo/build"
    document_blocks "$source_dir/$document" run_block || fail 0 "cannot read its blocks"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures of the documents' blocks failed" >&2
    exit 1
fi
