// SPDX-License-Identifier: MIT
//
// Pictures of the display as text, read by the same rules and with the same messages as
// globe_tables (tools/pictures/picture_file.cpp): one line a row of LEDs, '#' lit and '.' unlit, lines
// ended by "\n" or "\r\n", the last one perhaps by nothing. Both run the shared table of bad
// pictures, tests/fixtures/bad_pictures.tsv.

// A picture's problem: where, counted from 1, and what, as globe_tables says it.
export class PictureProblem extends Error {
    // line and column 0 when the problem is the whole file's.
    constructor(line, column, text) {
        super(line > 0 ? `${line}:${column}: ${text}` : text);
        this.line = line;
        this.column = column;
        this.text = text;
    }
}

// What a UTF-8 lead byte starts: the sequence's length (0 for none) and the range its second byte
// must lie in, which rules out overlong forms, surrogates and code points past U+10FFFF.
function leadOf(lead) {
    if (lead >= 0xc2 && lead <= 0xdf) {
        return { length: 2, low: 0x80, high: 0xbf };
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return { length: 3, low: lead === 0xe0 ? 0xa0 : 0x80, high: lead === 0xed ? 0x9f : 0xbf };
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return { length: 4, low: lead === 0xf0 ? 0x90 : 0x80, high: lead === 0xf4 ? 0x8f : 0xbf };
    }
    return { length: 0, low: 0x80, high: 0xbf };
}

// The character at `at` of a line (a Uint8Array): a whole UTF-8 sequence, or one byte that
// starts none.
function characterAt(line, at) {
    const byte = line[at];
    const found = { length: 1, codePoint: byte, valid: false, cutShort: false };
    if (byte < 0x80) {
        found.valid = true;
        return found;
    }
    const lead = leadOf(byte);
    if (lead.length === 0) {
        return found;
    }
    let codePoint = byte & (0x7f >> lead.length);
    for (let i = 1; i < lead.length; ++i) {
        const next = at + i < line.length ? line[at + i] : 0x100;
        if (next < 0x80 || next > 0xbf) {
            found.cutShort = true;
            return found;
        }
        if (i === 1 && (next < lead.low || next > lead.high)) {
            return found;
        }
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    return { length: lead.length, codePoint, valid: true, cutShort: false };
}

// Characters a message shows by their code point alone: controls, and those that reorder or hide
// the text around them.
function shownByCodePointOnly(codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f) || codePoint === 0xad ||
        codePoint === 0x61c || codePoint === 0x180e ||
        (codePoint >= 0x200b && codePoint <= 0x200f) || (codePoint >= 0x2028 && codePoint <= 0x202e) ||
        (codePoint >= 0x2060 && codePoint <= 0x2069) || codePoint === 0xfeff;
}

function hex(value, digits) {
    return value.toString(16).padStart(digits, "0");
}

function shown(line, at, character) {
    if (!character.valid) {
        return `the byte 0x${hex(character.codePoint, 2)}${character.cutShort ? " (a UTF-8 sequence cut short)" : ""}`;
    }
    if (shownByCodePointOnly(character.codePoint)) {
        return character.codePoint < 0x80
            ? `the byte 0x${hex(character.codePoint, 2)}`
            : `the character U+${hex(character.codePoint, 4).toUpperCase()}`;
    }
    const text = new TextDecoder().decode(line.subarray(at, at + character.length));
    if (character.codePoint < 0x80) {
        return `'${text}'`;
    }
    return `'${text}' (U+${hex(character.codePoint, 4).toUpperCase()})`;
}

// Whether the bytes hold a block show_globe draws with unless told --ascii: U+2580, U+2584, U+2588.
function drawnInBlocks(bytes) {
    for (let i = 0; i + 2 < bytes.length; ++i) {
        if (bytes[i] === 0xe2 && bytes[i + 1] === 0x96 && [0x80, 0x84, 0x88].includes(bytes[i + 2])) {
            return true;
        }
    }
    return false;
}

const hash = 0x23;
const dot = 0x2e;

function checkLine(bytes, line, number, columns, name) {
    let column = 0;
    for (let at = 0; at < line.length; ++column) {
        if (line[at] === hash || line[at] === dot) {
            ++at;
            continue;
        }
        let text = `${shown(line, at, characterAt(line, at))} is not an LED: '#' draws a lit one and '.' an unlit one`;
        if (drawnInBlocks(bytes)) {
            text += " (this picture is drawn in half blocks: draw it to edit with show_globe --ascii)";
        }
        throw new PictureProblem(number, column + 1, text);
    }
    if (column !== columns) {
        throw new PictureProblem(number, Math.min(column, columns) + 1,
            `the line has ${column} characters; the ${name}'s lines have ${columns}`);
    }
}

// Reads `bytes` (a Uint8Array) as a picture of `rows` x `columns` named `name` ("banner"): returns
// its rows, each an array of booleans, row 0 at the top; throws a PictureProblem.
export function parsePicture(bytes, rows, columns, name) {
    const picture = [];
    for (let start = 0; start < bytes.length;) {
        const newline = bytes.indexOf(0x0a, start);
        let end = newline === -1 ? bytes.length : newline;
        // A "\r" ends a line only before its "\n"; anywhere else it is a character of the line.
        if (newline !== -1 && end > start && bytes[end - 1] === 0x0d) {
            --end;
        }
        const line = bytes.subarray(start, end);
        start = newline === -1 ? bytes.length : newline + 1;
        const number = picture.length + 1;
        if (number > rows) {
            throw new PictureProblem(number, 1, `the ${name} has ${rows} lines, and this is line ${number}`);
        }
        checkLine(bytes, line, number, columns, name);
        picture.push(Array.from(line, (byte) => byte === hash));
    }
    if (picture.length !== rows) {
        throw new PictureProblem(picture.length + 1, 1,
            `the ${name} ends after ${picture.length} lines; it has ${rows}`);
    }
    return picture;
}
