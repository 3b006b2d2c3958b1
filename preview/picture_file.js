// SPDX-License-Identifier: MIT
//
// Pictures of the display as text, read by the same rules and with the same messages as
// globe_tables: one line a row of LEDs, '#' lit and '.' unlit, lines ended by "\n" or "\r\n".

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

// The length of the UTF-8 sequence at `at` and its code point; length 0 if the bytes are not one.
function utf8At(bytes, at) {
    const lead = bytes[at];
    let length = 0;
    let codePoint = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return { length: 0, codePoint: 0 };
    }
    if (at + length > bytes.length) {
        return { length: 0, codePoint: 0 };
    }
    for (let i = 1; i < length; ++i) {
        const next = bytes[at + i];
        if ((next & 0xc0) !== 0x80) {
            return { length: 0, codePoint: 0 };
        }
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    return { length, codePoint };
}

function hex(value, digits) {
    return value.toString(16).toUpperCase().padStart(digits, "0");
}

// The character at `at` of a line as a message shows it.
function shownCharacter(line, at) {
    const code = line[at];
    if (code >= 0x20 && code < 0x7f) {
        return `'${String.fromCharCode(code)}'`;
    }
    const { length, codePoint } = code >= 0x80 ? utf8At(line, at) : { length: 0, codePoint: 0 };
    if (length === 0) {
        return `the byte 0x${hex(code, 2).toLowerCase()}`;
    }
    const text = new TextDecoder().decode(line.subarray(at, at + length));
    return `'${text}' (U+${hex(codePoint, 4)})`;
}

// Whether the text holds block elements, U+2580 to U+259F: show_globe's half blocks.
function drawnInBlocks(bytes) {
    for (let i = 0; i + 1 < bytes.length; ++i) {
        if (bytes[i] === 0xe2 && bytes[i + 1] === 0x96) {
            const last = i + 2 < bytes.length ? bytes[i + 2] : 0;
            if (last >= 0x80 && last <= 0x9f) {
                return true;
            }
        }
    }
    return false;
}

// Characters, not bytes: a UTF-8 sequence counts once.
function characters(line) {
    let count = 0;
    for (const byte of line) {
        if ((byte & 0xc0) !== 0x80) {
            ++count;
        }
    }
    return count;
}

const hash = 0x23;
const dot = 0x2e;

function checkLine(bytes, line, number, columns, name) {
    for (let column = 0; column < line.length && column < columns; ++column) {
        if (line[column] !== hash && line[column] !== dot) {
            let text = `${shownCharacter(line, column)} is not an LED: '#' draws a lit one and '.' an unlit one`;
            if (drawnInBlocks(bytes)) {
                text += " (this picture is drawn in half blocks: draw it to edit with show_globe --ascii)";
            }
            throw new PictureProblem(number, column + 1, text);
        }
    }
    const length = characters(line);
    if (length !== columns) {
        throw new PictureProblem(number, Math.min(length, columns) + 1,
            `the line has ${length} characters; the ${name}'s lines have ${columns}`);
    }
}

// Reads `bytes` (a Uint8Array) as a picture of `rows` x `columns` named `name` ("banner"): returns
// its rows, each an array of booleans, row 0 at the top; throws a PictureProblem.
export function parsePicture(bytes, rows, columns, name) {
    const picture = [];
    let start = 0;
    while (start < bytes.length) {
        let end = bytes.indexOf(0x0a, start);
        const next = end === -1 ? bytes.length : end + 1;
        end = end === -1 ? bytes.length : end;
        if (end > start && bytes[end - 1] === 0x0d) {
            --end;
        }
        const line = bytes.subarray(start, end);
        start = next;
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
