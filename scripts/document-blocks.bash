# SPDX-License-Identifier: MIT
#
# The fenced blocks of a Markdown document, for the scripts that run the commands the documents
# show (.ci/run and tests/documents/document_commands.sh). Source it, then call
#
#   document_blocks FILE CALLBACK
#
# which calls CALLBACK LINE LANGUAGE MARK BODY for each fenced block of FILE, in order: LINE is the
# number of its opening fence, LANGUAGE the word after the fence (sh, c, text...), MARK the text of
# an HTML comment on the line just before the fence (`<!-- run: ci -->` gives "run: ci"; "" when
# there is none), and BODY its lines, without the fences and without the fence's indent (a block
# in a list item is indented). A block left open is an error, named with its file and line.

document_blocks() {
    local file=$1 callback=$2
    local number=0 line previous="" in_block=no
    local indent="" language="" mark="" start=0 body=""
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        if [ "$in_block" = no ]; then
            if [[ $line =~ ^(\ *)\`\`\`([A-Za-z0-9_+-]*)\ *$ ]]; then
                in_block=yes
                indent=${BASH_REMATCH[1]}
                language=${BASH_REMATCH[2]}
                start=$number
                body=""
                mark=""
                if [[ $previous =~ ^\ *\<!--\ *(.*[^ ])\ *--\>\ *$ ]]; then
                    mark=${BASH_REMATCH[1]}
                fi
            fi
            previous=$line
            continue
        fi
        if [[ $line =~ ^\ *\`\`\`\ *$ ]]; then
            in_block=no
            previous=$line
            "$callback" "$start" "$language" "$mark" "$body" || return
            continue
        fi
        body+="${line#"$indent"}"$'\n'
    done <"$file"
    if [ "$in_block" = yes ]; then
        echo "$file:$start: the block opened here is never closed" >&2
        return 1
    fi
}
