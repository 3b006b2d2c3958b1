#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs every command the documents show, read from the documents themselves, so that a changed
# command is tested as changed. The convention, which CONTRIBUTING.md describes:
#
# - Each ```sh block of a document runs, in the document's order, with bash -e -o pipefail, in a
#   folder of its own for the document: a copy of the repository's files (as git lists them) in
#   which build/ is the README's build, the one this test belongs to. The copy is a git repository
#   of one commit, of those files. HOME is an empty folder of the document's, so a block may
#   install under "$HOME". Each block is a shell of its own. build/ is a link to the README's
#   build, which builds the repository's sources, not the copy's.
# - Placeholders in a block are given values before it runs, printed for each document:
#     /path/to/globe-repo  the document's copy of the repository
#     COMMIT (a word)      the commit of that copy
# - An HTML comment on the line just before a block's fence marks it:
#     <!-- run: ci -->    the block is run by CI (.ci/run), not here: every line of it must be a
#                         step that `.ci/run --steps` lists, word for word;
#     <!-- file: NAME --> the block (of any language) is written to NAME in the document's folder
#                         before the blocks after it run, for a file those commands use;
#     <!-- run in: DIR --> the sh block runs in DIR of the document's copy, not at its top;
#     <!-- run in: a copy of DIR -->
#                         the sh block runs in a new copy of DIR (its files as git lists them),
#                         outside the repository, made for this block alone;
#     <!-- run by: SCRIPT --> the sh block is run by the test script SCRIPT of the repository,
#                         which reads it from the document and checks what its commands print
#                         (so it runs once, not here as well): SCRIPT must name the document.
#   Any other mark is an error, so that a mistyped one is not taken for a command.
# - After each block that runs, the document's copy must hold no file that git neither tracks nor
#   ignores: what the commands write (traces, captures, pictures) goes where git ignores it. A
#   tracked file a command means to update (the guide's screenshot) may change. The files that
#   `file:` blocks write are the test's, not the commands', and are left out.
#
#   tests/documents/document_commands.sh SOURCE_DIR BUILD_DIR WORK_DIR DOCUMENT...
#
# DOCUMENT is a path relative to SOURCE_DIR. Each failure names the document, the line of the
# command that failed (or of the block's fence), the command, the block and what it printed; the
# exit status is 1 if any block failed.
set -euo pipefail

if [ "$#" -lt 4 ]; then
    echo "usage: tests/documents/document_commands.sh SOURCE_DIR BUILD_DIR WORK_DIR DOCUMENT..." >&2
    exit 2
fi
# A block that runs the test suite, unmarked, would run this test again inside itself, for ever.
if [ -n "${GLOBE_DOCUMENT_BLOCK:-}" ]; then
    echo "the block $GLOBE_DOCUMENT_BLOCK runs the documents' test again: a block that runs the" \
        "test suite is CI's (<!-- run: ci -->)" >&2
    exit 1
fi
# No file a block writes may pass 256 MB (bash counts in KB): a runaway writer fails in seconds,
# and the cost report's log of every instruction of the display example's run fits below it.
ulimit -f 262144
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

# The placeholders' values for the document's copy, printed once for each document.
globe_repo_placeholder=/path/to/globe-repo
commit=""

with_values() {
    local body=${1//"$globe_repo_placeholder"/$folder/repo}
    # COMMIT as a word of its own, not inside another (a commit is hexadecimal: no sed metacharacters)
    printf '%s' "$body" | sed -E ":again; s/(^|[^A-Za-z0-9_])COMMIT([^A-Za-z0-9_]|$)/\1$commit\2/; t again"
}

# A plain relative path of the document's copy: no absolute path and no "..".
plain_path() {
    [[ -n $1 && $1 != /* && $1 != *..* ]]
}

# The repository's files as git lists them (those not ignored, committed or not), without any build
# folder, under PATH (all of them without one), written into FOLDER.
copy_listed_files() {
    local into=$1 path=${2:-.}
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard -- "$path" |
        while IFS= read -r -d '' file; do
            [ ! -e "$file" ] || printf '%s\0' "$file" # a tracked file deleted is not copied
        done | tar --null -T - -cf -) | tar -C "$into" -xf -
}

# Runs a block's commands in FOLDER; on a failure, names the line and the command that failed.
run_commands() {
    local line=$1 at=$2 body=$3
    local output status=0 failed="$folder/failed-command"
    rm -f "$failed"
    # The trap, which notes the line of a command that fails, is the script's line 1: the block's
    # line k is the script's line k + 1.
    output=$(cd "$at" && HOME="$folder/home" GLOBE_DOCUMENT_BLOCK="$document:$line" \
        GLOBE_FAILED_COMMAND="$failed" bash -e -o pipefail -c \
        'trap '\''echo "$LINENO" >"$GLOBE_FAILED_COMMAND"'\'' ERR'$'\n'"$(with_values "$body")" \
        2>&1 </dev/null) || status=$?
    if [ "$status" -eq 0 ]; then
        echo "ran $document:$line in ${at#"$work_dir/"}"
        printf '%s' "$body" | indented
        return 0
    fi
    # The line of the command that failed, as the document writes it (a pipeline whole).
    local failed_line=0
    [ ! -s "$failed" ] || failed_line=$(($(head -n 1 "$failed") - 1))
    if [ "$failed_line" -ge 1 ]; then
        fail "$((line + failed_line))" \
            "'$(printf '%s' "$body" | sed -n "${failed_line}p" | sed 's/^ *//')' exited with status $status"
    else
        fail "$line" "the block exited with status $status"
    fi
    {
        echo "  the block of line $line, run in $at:"
        printf '%s' "$body" | indented
        echo "  printed:"
        printf '%s\n' "$output" | indented
    } >&2
}

# A file a block left that git neither tracks nor ignores, in the document's copy: a failure, once
# (the copy then takes it in a commit, so that the next block is judged on its own).
check_clean() {
    local line=$1 left
    left=$(git -C "$folder/repo" ls-files --others --exclude-standard)
    [ -n "$left" ] || return 0
    fail "$line" "the block leaves files that git does not ignore:"
    printf '%s\n' "$left" | indented >&2
    git -C "$folder/repo" add --all
    git -C "$folder/repo" -c user.name="documents' test" -c user.email=documents@localhost \
        -c commit.gpgsign=false commit --quiet --no-verify -m "Left by the block of line $line"
}

run_block() {
    local line=$1 language=$2 mark=$3 body=$4
    case "$mark" in
    "")
        [ "$language" = sh ] || return 0
        run_commands "$line" "$folder/repo" "$body"
        check_clean "$line"
        ;;
    "run in: a copy of "*)
        local path=${mark#run in: a copy of }
        if [ "$language" != sh ] || ! plain_path "$path" || [[ $path == . || $path == */ ]] ||
            [ ! -d "$source_dir/$path" ]; then
            fail "$line" "'<!-- $mark -->' needs an sh block and a folder of the repository"
            return 0
        fi
        local copy="$folder/copy-for-line-$line"
        mkdir -p "$copy/listed"
        copy_listed_files "$copy/listed" "$path"
        mv "$copy/listed/$path" "$copy/$(basename "$path")"
        rm -rf "$copy/listed"
        run_commands "$line" "$copy/$(basename "$path")" "$body"
        check_clean "$line"
        ;;
    "run in: "*)
        local path=${mark#run in: }
        if [ "$language" != sh ] || ! plain_path "$path" || [ ! -d "$folder/repo/$path" ]; then
            fail "$line" "'<!-- $mark -->' needs an sh block and a folder of the repository"
            return 0
        fi
        run_commands "$line" "$folder/repo/$path" "$body"
        check_clean "$line"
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
    "run by: "*)
        local script=${mark#run by: }
        if [ "$language" != sh ] || ! plain_path "$script" || [ ! -x "$source_dir/$script" ] ||
            ! grep -qF -- "$document" "$source_dir/$script"; then
            fail "$line" "'<!-- $mark -->' needs an sh block and a test script of the repository that reads $document"
            return 0
        fi
        echo "$script runs $document:$line"
        ;;
    "file: "*)
        local name=${mark#file: }
        if ! plain_path "$name"; then
            fail "$line" "the file name '$name' is not a plain path inside the document's folder"
            return 0
        fi
        mkdir -p "$(dirname "$folder/repo/$name")"
        printf '%s' "$body" >"$folder/repo/$name"
        echo "/$name" >>"$folder/repo/.git/info/exclude"
        echo "wrote $document:$line to $name"
        ;;
    *)
        fail "$line" "unknown mark '<!-- $mark -->' before a block (run: ci, file: NAME," \
            "run in: DIR, run in: a copy of DIR or run by: SCRIPT)"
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
    copy_listed_files "$folder/repo"
    # A repository of its own, of one commit, for the commands that fetch the module by git.
    git -C "$folder/repo" init --quiet
    echo /build >>"$folder/repo/.git/info/exclude"
    git -C "$folder/repo" add --all
    git -C "$folder/repo" -c user.name="documents' test" -c user.email=documents@localhost \
        -c commit.gpgsign=false commit --quiet --no-verify -m "The files the documents' commands run in"
    commit=$(git -C "$folder/repo" rev-parse HEAD)
    ln -s "$build_dir" "$folder/repo/build"
    echo "in $document's commands, $globe_repo_placeholder is $folder/repo and COMMIT is $commit"
    document_blocks "$source_dir/$document" run_block || fail 0 "cannot read its blocks"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures of the documents' blocks failed" >&2
    exit 1
fi
