// SPDX-License-Identifier: MIT
//
// The globe module itself, compiled to WebAssembly: every LED state the page draws comes from its
// three lookups, so the page shows what the module computes.

export const bandRows = 16;

// The two pictures the band shows, with their columns a revolution (the shapes of globe.h) and the
// lookup that gives a column's value.
export const pictures = {
    globe: { name: "globe", columns: 200, lookup: "led_globe", fileRows: 32, shapeName: "globe picture", option: "--picture",
        layers: ["globe1", "globe2"], treeFile: "globe/pictures/globe.txt", saveName: "globe-picture" },
    banner: { name: "banner", columns: 100, lookup: "led_write", fileRows: 16, shapeName: "banner", option: "--banner",
        layers: ["w"], treeFile: "globe/pictures/banner.txt", saveName: "banner" },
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
    // The tables in the module's own memory: the page writes a painted picture into them, and the
    // lookups answer from them as the firmware's would from its flash.
    const table = (name, length) => {
        if (!(exports[name] instanceof WebAssembly.Global) || !(exports.memory instanceof WebAssembly.Memory)) {
            throw new Error(`the globe module does not export its table ${name}`);
        }
        return new Int32Array(exports.memory.buffer, exports[name].value, length);
    };
    const tables = {
        globe1: table("globe1", pictures.globe.columns),
        globe2: table("globe2", pictures.globe.columns),
        w: table("w", pictures.banner.columns),
    };
    return {
        motor: (step) => exports.motor(step),
        led_globe: (column) => exports.led_globe(column),
        led_write: (column) => exports.led_write(column),
        tables,
        original: { globe1: tables.globe1.slice(), globe2: tables.globe2.slice(), w: tables.w.slice() },
    };
}

// Whether row `row` of a column value is lit: bit 0 is the top row.
export function isLit(value, row) {
    return ((value >> row) & 1) !== 0;
}
