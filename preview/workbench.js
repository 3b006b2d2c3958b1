// SPDX-License-Identifier: MIT
//
// The designer's workbench: the picture being painted (the globe picture's 32 rows, globe1 over
// globe2, or the banner's 16), its undo and redo, the files it is saved as, and the LEDs it
// changes. Painting writes the picture into the module's own tables, so that every view reads it
// through the module's lookups.

import { bandRows, pictures } from "./globe_lookups.js";
import { ledStates, sameStates, stateAt } from "./flat_view.js";
import { litColour, markColour, unlitColour } from "./sphere_view.js";

// The rows of a picture, from the tables' values: row r of a layer is its bit r.
export function rowsFromTables(picture, tables) {
    const shape = pictures[picture];
    const rows = [];
    for (const layer of shape.layers) {
        for (let row = 0; row < bandRows; ++row) {
            rows.push(Array.from(tables[layer], (value) => ((value >> row) & 1) === 1));
        }
    }
    return rows;
}

// Writes a picture's rows into the tables, as globe_tables generates them.
export function writeTables(picture, rows, tables) {
    const shape = pictures[picture];
    shape.layers.forEach((layer, half) => {
        for (let column = 0; column < shape.columns; ++column) {
            let value = 0;
            for (let row = 0; row < bandRows; ++row) {
                value |= rows[half * bandRows + row][column] ? 1 << row : 0;
            }
            tables[layer][column] = value;
        }
    });
}

// The text picture, as globe_tables reads it: '#' lit, '.' unlit, a line a row.
export function pictureText(rows) {
    return rows.map((row) => row.map((lit) => (lit ? "#" : ".")).join("")).join("\n") + "\n";
}

// The PNG picture, one pixel an LED in show_globe's colours: 8-bit RGBA, every pixel opaque.
export async function picturePng(rows) {
    const canvas = new OffscreenCanvas(rows[0].length, rows.length);
    const context = canvas.getContext("2d");
    const image = context.createImageData(canvas.width, canvas.height);
    rows.forEach((row, y) => row.forEach((lit, x) => {
        image.data.set([...(lit ? litColour : unlitColour), 255], (y * canvas.width + x) * 4);
    }));
    context.putImageData(image, 0, 0);
    return new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
}

// The LEDs of `rows` that differ from `original`, in the words globe_tables lists them with:
// "globe/pictures/banner.txt: row 6, column 88: . -> #".
export function changedLeds(picture, original, rows) {
    const changes = [];
    rows.forEach((row, y) => row.forEach((lit, x) => {
        if (lit !== original[y][x]) {
            changes.push({ row: y, column: x, old: original[y][x] ? "#" : ".", new: lit ? "#" : "." });
        }
    }));
    return changes.map((change) => ({
        ...change,
        text: `${pictures[picture].treeFile}: row ${change.row}, column ${change.column}: ${change.old} -> ${change.new}`,
    }));
}

// The steps a person took, each a stroke of LEDs switched, to undo and redo.
export class History {
    constructor() {
        this.done = [];
        this.undone = [];
    }

    record(step) {
        if (step.leds.length > 0) {
            this.done.push(step);
            this.undone = [];
        }
    }

    undo() {
        const step = this.done.pop();
        if (step !== undefined) {
            this.undone.push(step);
        }
        return step;
    }

    redo() {
        const step = this.undone.pop();
        if (step !== undefined) {
            this.done.push(step);
        }
        return step;
    }
}

export const paintCell = 9; // pixels an LED takes in the painted picture, with a gap of one
const halfGap = 6; // pixels between the globe picture's halves

// The picture being painted, drawn large: every row of the file, the globe picture's two halves
// apart and named, a cursor for the keyboard.
export class PaintView {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext("2d");
        this.picture = null;
        this.drawn = null; // the LEDs' states and the cursor as last drawn
    }

    layout(picture) {
        this.picture = picture;
        const shape = pictures[picture];
        this.rows = shape.fileRows;
        this.columns = shape.columns;
        this.canvas.width = shape.columns * paintCell;
        this.canvas.height = shape.fileRows * paintCell + (shape.layers.length - 1) * halfGap;
        this.drawn = null; // a new size clears the canvas
    }

    top(row) {
        return row * paintCell + Math.floor(row / bandRows) * halfGap;
    }

    // The pixel that shows an LED's state, and one that shows its mark.
    ledPosition(column, row) {
        const x = column * paintCell;
        const y = this.top(row);
        return { x: x + 4, y: y + 4, markX: x, markY: y };
    }

    ledAt(x, y) {
        const column = Math.floor(x / paintCell);
        for (let row = 0; row < this.rows; ++row) {
            if (y >= this.top(row) && y < this.top(row) + paintCell) {
                return column >= 0 && column < this.columns ? { column, row } : null;
            }
        }
        return null;
    }

    // `led(column, row)` gives { lit, marked }.
    // A frame of the spin that changes neither leaves the canvas as it is.
    draw(led, cursor) {
        const states = ledStates(this.columns, this.rows, led);
        const at = cursor === null ? "" : `${cursor.column},${cursor.row}`;
        if (this.drawn !== null && this.drawn.at === at && sameStates(states, this.drawn.states)) {
            return;
        }
        this.drawn = { states, at };
        const context = this.context;
        context.fillStyle = "rgb(0, 0, 0)";
        context.fillRect(0, 0, this.canvas.width, this.canvas.height);
        for (let row = 0; row < this.rows; ++row) {
            for (let column = 0; column < this.columns; ++column) {
                const state = stateAt(states, this.rows, column, row);
                const x = column * paintCell;
                const y = this.top(row);
                const colour = `rgb(${(state.lit ? litColour : unlitColour).join(", ")})`;
                if (state.marked) {
                    context.fillStyle = markColour;
                    context.fillRect(x, y, paintCell - 1, paintCell - 1);
                    context.fillStyle = colour;
                    context.fillRect(x + 2, y + 2, paintCell - 5, paintCell - 5);
                } else {
                    context.fillStyle = colour;
                    context.fillRect(x, y, paintCell - 1, paintCell - 1);
                }
            }
        }
        // The line between the halves: globe1 above, globe2 below.
        for (let half = 1; half * bandRows < this.rows; ++half) {
            context.fillStyle = "rgb(120, 220, 255)";
            context.fillRect(0, this.top(half * bandRows) - halfGap + 2, this.canvas.width, 2);
        }
        if (cursor !== null) {
            context.strokeStyle = "rgb(120, 220, 255)";
            context.lineWidth = 2;
            context.strokeRect(cursor.column * paintCell - 1, this.top(cursor.row) - 1, paintCell + 1, paintCell + 1);
        }
    }
}
