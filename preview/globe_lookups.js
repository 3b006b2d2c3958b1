// SPDX-License-Identifier: MIT
//
// The globe module itself, compiled to WebAssembly: every LED state the page draws comes from its
// three lookups, so the page shows what the module computes.

export const bandRows = 16;

// The two pictures the band shows, with their columns a revolution (the shapes of globe.h) and the
// lookup that gives a column's value.
export const pictures = {
    globe: { name: "globe", columns: 200, lookup: "led_globe", fileRows: 32, shapeName: "globe picture", option: "--picture" },
    banner: { name: "banner", columns: 100, lookup: "led_write", fileRows: 16, shapeName: "banner", option: "--banner" },
};

// The bytes of a module written as hexadecimal digits, as the self-contained page carries it.
export function bytesFromHex(hex) {
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i) {
        bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    }
    return bytes;
}

// Instantiates the module and returns its lookups by their C names; it imports nothing.
export async function loadLookups(bytes) {
    const { instance } = await WebAssembly.instantiate(bytes, {});
    const exports = instance.exports;
    for (const name of ["motor", "led_globe", "led_write"]) {
        if (typeof exports[name] !== "function") {
            throw new Error(`the globe module does not export ${name}`);
        }
    }
    return {
        motor: (step) => exports.motor(step),
        led_globe: (column) => exports.led_globe(column),
        led_write: (column) => exports.led_write(column),
    };
}

// Whether row `row` of a column value is lit: bit 0 is the top row.
export function isLit(value, row) {
    return ((value >> row) & 1) !== 0;
}
