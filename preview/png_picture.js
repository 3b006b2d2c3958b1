// SPDX-License-Identifier: MIT
//
// Pictures as PNG files, by the same rules and with the same messages as globe_tables: the file's
// chunks and header are checked first (so a wrong or huge size is refused before any pixel is
// decoded), then the browser's own decoder gives the pixels. An LED is lit where its pixel is
// light: 299 R + 587 G + 114 B of at least 128000 (a luma of 128 or more).

import { PictureProblem } from "./picture_file.js";

export const largestScale = 32;

// The largest PNG picture file globe_tables reads (largest_png_file), and the largest text one.
export const largestPngFile = 4 << 20;
export const largestTextFile = 64 << 10;

export const dataPastRows = "the PNG file is damaged: its image data go on past its last row";

// The chunks a picture may hold that a reader must understand; any other critical chunk (its
// first letter upper case) is refused by its name, as libpng does.
const knownCritical = ["IHDR", "PLTE", "IDAT", "IEND"];

// The bit depths of each colour type (libpng refuses any other header).
const validDepths = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] };

const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

let crcTable = null;
function crc32(bytes, start, end) {
    if (crcTable === null) {
        crcTable = new Uint32Array(256);
        for (let n = 0; n < 256; ++n) {
            let c = n;
            for (let k = 0; k < 8; ++k) {
                c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
            }
            crcTable[n] = c >>> 0;
        }
    }
    let crc = 0xffffffff;
    for (let i = start; i < end; ++i) {
        crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function word(bytes, at) {
    return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
}

export function isPng(bytes) {
    return bytes.length >= 8 && signature.every((byte, i) => bytes[i] === byte);
}

// The header's fields once the file's chunks are whole; throws a PictureProblem otherwise.
export function pngHeader(bytes) {
    if (!isPng(bytes)) {
        throw new PictureProblem(0, 0, "not a PNG file: it does not start with the PNG signature");
    }
    let header = null;
    let imageData = false;
    for (let at = 8; ;) {
        if (at + 8 > bytes.length) {
            throw new PictureProblem(0, 0, "the PNG file is truncated: it ends before its IEND chunk");
        }
        const length = word(bytes, at);
        const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
        if (length > 0x7fffffff) {
            throw new PictureProblem(0, 0, `the PNG file is damaged: chunk ${type} declares ${length} bytes`);
        }
        if (at + 12 + length > bytes.length) {
            throw new PictureProblem(0, 0, "the PNG file is truncated: it ends before its IEND chunk");
        }
        if (crc32(bytes, at + 4, at + 8 + length) !== word(bytes, at + 8 + length)) {
            throw new PictureProblem(0, 0, `the PNG file is damaged: chunk ${type} has a wrong checksum`);
        }
        if (header === null && (type !== "IHDR" || length !== 13)) {
            throw new PictureProblem(0, 0, "the PNG file is damaged: it does not start with its header (IHDR)");
        }
        if (header === null) {
            header = {
                width: word(bytes, at + 8),
                height: word(bytes, at + 12),
                depth: bytes[at + 16],
                colour: bytes[at + 17],
                methods: [bytes[at + 18], bytes[at + 19]], // compression and filter: 0 in every PNG
                interlace: bytes[at + 20],
                data: [],
            };
        }
        if (type.charCodeAt(0) >= 0x41 && type.charCodeAt(0) <= 0x5a && !knownCritical.includes(type)) {
            throw new PictureProblem(0, 0, `the PNG file holds the critical chunk ${type}, which no picture has: save it as a plain PNG`);
        }
        if (type === "IDAT") {
            imageData = true;
            header.data.push(bytes.subarray(at + 8, at + 8 + length));
        }
        at += 12 + length;
        if (type === "IEND") {
            break;
        }
    }
    if (!imageData) {
        throw new PictureProblem(0, 0, "the PNG file is damaged: it has no image data (IDAT)");
    }
    return header;
}

// The number of pixels an LED's side takes in a PNG of that header for a picture of `rows` x
// `columns`: 1 or a whole N up to largestScale. Throws a PictureProblem for any other size or a
// form that is refused.
export function pngScale(header, rows, columns, name) {
    const scale = header.width / columns;
    if (!Number.isInteger(scale) || scale < 1 || scale > largestScale || header.height !== rows * scale) {
        throw new PictureProblem(0, 0,
            `the PNG is ${header.width} x ${header.height} pixels; the ${name} is ${columns} x ${rows} ` +
            `LEDs: draw it at that size, or with each LED a square of N x N pixels, N up to ${largestScale}`);
    }
    if (header.depth === 16) {
        throw new PictureProblem(0, 0, "the PNG has 16 bits a channel: save it with 8");
    }
    if (header.interlace !== 0) {
        throw new PictureProblem(0, 0, "the PNG is interlaced: save it without interlacing");
    }
    if (!(validDepths[header.colour] ?? []).includes(header.depth) || header.methods.some((method) => method !== 0)) {
        throw new PictureProblem(0, 0, "the PNG file is damaged: its header (IHDR) gives a bit depth, colour type or method that no PNG has");
    }
    return scale;
}

// The picture in an image's RGBA pixels (width = columns x scale), as parsePicture returns it.
export function pictureFromPixels(rgba, rows, columns, scale) {
    const width = columns * scale;
    const picture = [];
    for (let row = 0; row < rows; ++row) {
        const line = [];
        for (let column = 0; column < columns; ++column) {
            const first = ((row * scale) * width + column * scale) * 4;
            for (let y = 0; y < scale; ++y) {
                for (let x = 0; x < scale; ++x) {
                    const at = ((row * scale + y) * width + column * scale + x) * 4;
                    if (rgba[at + 3] !== 255) {
                        throw new PictureProblem(row + 1, column + 1,
                            `the LED's pixel is not opaque (alpha ${rgba[at + 3]}): save the picture without transparency`);
                    }
                    if (rgba[at] !== rgba[first] || rgba[at + 1] !== rgba[first + 1] || rgba[at + 2] !== rgba[first + 2]) {
                        throw new PictureProblem(row + 1, column + 1,
                            `the LED's ${scale} x ${scale} square is not of one colour`);
                    }
                }
            }
            line.push(299 * rgba[first] + 587 * rgba[first + 1] + 114 * rgba[first + 2] >= 128000);
        }
        picture.push(line);
    }
    return picture;
}

// The bytes the header's rows take, each with its filter byte: what the image data inflate to.
function rowBytes(header) {
    const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[header.colour] ?? 4;
    return header.height * (1 + Math.ceil((header.width * channels * header.depth) / 8));
}

// What the image data inflate to, inflated only as far as the rows need, so that a small file
// that would inflate to gigabytes costs no more than its rows: "past" the rows, "damaged" data
// (a wrong checksum among them, which the browser's own decoder passes over) or "whole". The
// browser's decoder gives the pixels; this says what globe_tables says of such a file.
async function inflation(header) {
    const need = rowBytes(header);
    const stream = new Blob(header.data).stream().pipeThrough(new DecompressionStream("deflate"));
    const reader = stream.getReader();
    let inflated = 0;
    try {
        for (;;) {
            const { done, value } = await reader.read();
            if (done) {
                return "whole";
            }
            inflated += value.length;
            if (inflated > need) {
                reader.cancel().catch(() => {});
                return "past";
            }
        }
    } catch (error) {
        // Bytes after a stream that gave every row are data past the rows.
        return inflated >= need ? "past" : "damaged";
    }
}

// Reads a PNG picture: its header checked first, then decoded by the browser.
export async function parsePngPicture(bytes, rows, columns, name) {
    const header = pngHeader(bytes);
    const scale = pngScale(header, rows, columns, name);
    const inflated = await inflation(header);
    if (inflated === "past") {
        throw new PictureProblem(0, 0, dataPastRows);
    }
    let image = null;
    try {
        image = inflated === "whole" ? await createImageBitmap(new Blob([bytes], { type: "image/png" }),
            { premultiplyAlpha: "none", colorSpaceConversion: "none" }) : null;
    } catch (error) {
        image = null;
    }
    if (image === null) {
        throw new PictureProblem(0, 0, "the PNG file is damaged: its image data cannot be decoded");
    }
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    return pictureFromPixels(rgba, rows, columns, scale);
}
