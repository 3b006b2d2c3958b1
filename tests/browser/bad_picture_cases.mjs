// SPDX-License-Identifier: MIT
//
// Bad picture files that the page and globe_tables must refuse with the same words: built from the
// pictures as show_globe draws them, so they hold whatever the data are.

// drawing(view) gives show_globe's --ascii drawing of a view as lines.
export function badPictureCases(drawing) {
    const banner = drawing("banner");
    const picture = drawing("picture");
    const text = (lines) => Buffer.from(lines.join("\n") + "\n");
    const replaced = (lines, row, column, character) =>
        lines.map((line, i) => (i === row ? line.slice(0, column) + character + line.slice(column + 1) : line));
    return [
        { name: "a letter that is no LED", picture: "banner", file: "letter.txt", bytes: text(replaced(banner, 2, 4, "x")) },
        { name: "an accented letter", picture: "banner", file: "accent.txt", bytes: text(replaced(banner, 3, 10, "é")) },
        { name: "a byte that is no UTF-8", picture: "banner", file: "byte.txt", bytes: Buffer.concat([text(banner.slice(0, 4)), Buffer.from([0xff, 0x0a])]) },
        { name: "a short line", picture: "banner", file: "short.txt", bytes: text(replaced(banner, 5, 99, "")) },
        { name: "a long line", picture: "banner", file: "long.txt", bytes: text(replaced(banner, 6, 99, "##")) },
        { name: "a line too many", picture: "banner", file: "many.txt", bytes: text([...banner, banner[0]]) },
        { name: "a line too few", picture: "banner", file: "few.txt", bytes: text(banner.slice(0, 15)) },
        { name: "an empty file", picture: "banner", file: "empty.txt", bytes: Buffer.alloc(0) },
        { name: "the globe picture given as the banner", picture: "banner", file: "globe.txt", bytes: text(picture) },
        { name: "the banner given as the globe picture", picture: "globe", file: "banner.txt", bytes: text(banner) },
        { name: "half blocks", picture: "banner", file: "blocks.txt", bytes: text(banner.map((line) => "\u2580" + line.slice(1))) },
    ];
}

// The shared table of bad pictures (tests/fixtures/bad_pictures.tsv, whose head says its format):
// [{ picture: "banner" or "globe", bytes, expected }], `expected` what follows "FILE:" in
// globe_tables' message.
export function sharedBadPictures(text) {
    const cases = [];
    for (const line of text.split("\n")) {
        if (line === "" || line.startsWith("#")) {
            continue;
        }
        const fields = line.split("\t");
        if (fields.length !== 3 || !["banner", "picture"].includes(fields[0])) {
            throw new Error(`bad_pictures.tsv: a line that is no case: ${line}`);
        }
        const [bytes, end] = decodeInput(fields[1], 0, false);
        if (end !== fields[1].length) {
            throw new Error(`bad_pictures.tsv: an unmatched } in ${fields[1]}`);
        }
        cases.push({ picture: fields[0] === "banner" ? "banner" : "globe", bytes: Buffer.from(bytes), expected: fields[2] });
    }
    return cases;
}

// Decodes the INPUT field from `at` up to its end, or to the "}" that closes a repeat: returns the
// bytes and where it stopped.
function decodeInput(text, at, inRepeat) {
    const bytes = [];
    const escapes = { n: 0x0a, r: 0x0d, t: 0x09, "\\": 0x5c };
    while (at < text.length) {
        const character = text[at];
        if (character === "}" && inRepeat) {
            return [bytes, at];
        }
        if (character === "\\") {
            const next = text[at + 1];
            if (next === "x") {
                bytes.push(parseInt(text.substr(at + 2, 2), 16));
                at += 4;
            } else if (next in escapes) {
                bytes.push(escapes[next]);
                at += 2;
            } else {
                throw new Error(`bad_pictures.tsv: an unknown escape \\${next}`);
            }
        } else if (character === "{") {
            const [inner, close] = decodeInput(text, at + 1, true);
            const count = /^\}\*(\d+)/.exec(text.slice(close));
            if (count === null) {
                throw new Error(`bad_pictures.tsv: a repeat with no }*N: ${text}`);
            }
            for (let i = 0; i < Number(count[1]); ++i) {
                bytes.push(...inner);
            }
            at = close + count[0].length;
        } else {
            const codePoint = text.codePointAt(at);
            const character = String.fromCodePoint(codePoint);
            bytes.push(...new TextEncoder().encode(character));
            at += character.length;
        }
    }
    if (inRepeat) {
        throw new Error(`bad_pictures.tsv: a repeat that is not closed: ${text}`);
    }
    return [bytes, at];
}
