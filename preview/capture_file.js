// SPDX-License-Identifier: MIT
//
// What a firmware really showed: the capture that `display_watch --capture FILE` writes, every
// revolution's columns as seen on the LED pins (bit 0 the top row) and the faults it found.

// The firmware's timing, from its image's display record, as the capture carries it: { rate,
// sequence: [{ picture, revolutions }] }, or null for a capture without it (display_watch always
// writes it; a capture made some other way may not).
function firmwareOf(firmware) {
    if (firmware === undefined) {
        return null;
    }
    const rate = firmware?.revolutions_per_second;
    const sequence = firmware?.sequence;
    if (!Number.isFinite(rate) || rate <= 0 || !Array.isArray(sequence) || sequence.length === 0 ||
        !sequence.every((part) => ["globe", "banner"].includes(part?.picture) && Number.isInteger(part.revolutions) && part.revolutions > 0)) {
        throw new Error('the capture\'s "firmware" holds no rate and sequence of pictures');
    }
    return { rate, sequence: sequence.map((part) => ({ picture: part.picture, revolutions: part.revolutions })) };
}

// Reads a capture's text; returns { revolutions: [{ picture, slots, columns }], faults: [{
// revolution, column, seen, expected, what }], firmware }, or throws an Error saying what is wrong.
export function parseCapture(text) {
    let capture;
    try {
        capture = JSON.parse(text);
    } catch (error) {
        throw new Error(`not a capture of display_watch: ${error.message}`);
    }
    if (capture === null || typeof capture !== "object" || capture.format !== "globe-capture-1") {
        throw new Error('not a capture of display_watch: its "format" is not "globe-capture-1"');
    }
    const perRevolution = capture.columns_per_revolution;
    if (perRevolution === null || typeof perRevolution !== "object") {
        throw new Error('the capture has no "columns_per_revolution"');
    }
    if (!Array.isArray(capture.revolutions) || capture.revolutions.length === 0) {
        throw new Error("the capture holds no revolution");
    }
    const revolutions = capture.revolutions.map((revolution, index) => {
        const columns = perRevolution[revolution.picture];
        if (!Number.isInteger(columns) || columns <= 0) {
            throw new Error(`revolution ${index}: the picture "${revolution.picture}" has no columns_per_revolution`);
        }
        if (!Array.isArray(revolution.columns) || revolution.columns.length > columns ||
            !revolution.columns.every((value) => Number.isInteger(value) && value >= 0 && value < 0x10000)) {
            throw new Error(`revolution ${index}: its columns are not up to ${columns} values of 16 LEDs`);
        }
        return { picture: revolution.picture, slots: columns, columns: revolution.columns };
    });
    const faults = Array.isArray(capture.faults) ? capture.faults : [];
    for (const fault of faults) {
        if (!Number.isInteger(fault.revolution) || !Number.isInteger(fault.column)) {
            throw new Error("a fault of the capture names no revolution and column");
        }
    }
    return { revolutions, faults, firmware: firmwareOf(capture.firmware) };
}
