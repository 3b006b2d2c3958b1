// SPDX-License-Identifier: MIT
//
// Bad picture files that the page and globe_tables must refuse with the same words: built from the
// pictures as show_globe draws them, so they hold whatever the data are.

import { deflateSync } from "node:zlib";

// PNG's CRC-32, bit by bit: the test's own.
function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
        }
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

// An 8-bit grey PNG of `width` x `height`, every pixel `grey`, with `before` chunks ahead of its
// image data and `inflated` bytes of zeros, past its rows, at the end of its compressed stream.
export function greyPng(width, height, { grey = 0, before = [], inflated = 0 } = {}) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    const rows = Buffer.alloc(height * (width + 1) + inflated);
    for (let y = 0; y < height; ++y) {
        rows.fill(grey, y * (width + 1) + 1, (y + 1) * (width + 1));
    }
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
        ...before.map(([type, data]) => chunk(type, data)),
        chunk("IDAT", deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0)),
    ]);
}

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
        // PNG pictures: the same size cap, a critical chunk no picture has, image data that would
        // inflate far past the rows, and the globe picture's size given as the banner, at 1 x 1
        // and at 2 x 2 pixels an LED.
        { name: "a PNG larger than the cap", picture: "banner", file: "large.png",
            bytes: greyPng(100, 16, { before: [["tEXt", Buffer.alloc(4 << 20, 0x41)]] }) },
        { name: "a PNG with a critical chunk no picture has", picture: "banner", file: "critical.png",
            bytes: greyPng(100, 16, { before: [["QUAX", Buffer.from("ab")]] }) },
        { name: "a PNG whose data go on past its rows", picture: "banner", file: "bomb.png",
            bytes: greyPng(100, 16, { inflated: 64 << 20 }) },
        { name: "an all-black PNG of the globe picture's size given as the banner", picture: "banner",
            file: "black.png", bytes: greyPng(200, 32) },
        { name: "a PNG of the globe picture at 2 x 2 given as the banner", picture: "banner",
            file: "black-2.png", bytes: greyPng(400, 64) },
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
