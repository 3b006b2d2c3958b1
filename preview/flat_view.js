// SPDX-License-Identifier: MIT
//
// The band flat, as show_globe draws it: 16 rows, row 0 at the top, one column a cell from the
// left. Each LED is a square of its state; a marked LED gets a frame two pixels wide in the mark's
// colour, which shows on lit and unlit LEDs alike.

import { bandRows } from "./globe_lookups.js";
import { ledColour, markColour } from "./sphere_view.js";

export const cell = 8; // pixels an LED takes, with a gap of one

// The states `led(column, row)` gives ({ lit, marked }) of every LED of a flat picture, column by
// column, two bits each, to be drawn and compared with what was drawn.
export function ledStates(columns, rows, led) {
    const states = new Uint8Array(columns * rows);
    for (let column = 0; column < columns; ++column) {
        for (let row = 0; row < rows; ++row) {
            const state = led(column, row);
            states[column * rows + row] = (state.lit ? 1 : 0) | (state.marked ? 2 : 0);
        }
    }
    return states;
}

export function stateAt(states, rows, column, row) {
    const bits = states[column * rows + row];
    return { lit: (bits & 1) !== 0, marked: (bits & 2) !== 0 };
}

export function sameStates(states, drawn) {
    return drawn !== null && drawn.length === states.length && drawn.every((bits, i) => bits === states[i]);
}

export class FlatView {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext("2d");
        this.slots = 0;
        this.drawn = null; // the LEDs' states as last drawn
    }

    layout(slots) {
        this.slots = slots;
        this.canvas.width = slots * cell;
        this.canvas.height = bandRows * cell;
        this.drawn = null; // a new size clears the canvas
    }

    // The pixel that shows an LED's state, and one that shows its mark.
    ledPosition(column, row) {
        return { x: column * cell + 3, y: row * cell + 3, markX: column * cell, markY: row * cell };
    }

    ledAt(x, y) {
        const column = Math.floor(x / cell);
        const row = Math.floor(y / cell);
        return column >= 0 && column < this.slots && row >= 0 && row < bandRows ? { column, row } : null;
    }

    // `led(column, row)` gives { lit, marked }: the flat view shows the data, not the spin, so a
    // frame of the spin whose LEDs are as last drawn leaves the canvas as it is.
    draw(led) {
        const states = ledStates(this.slots, bandRows, led);
        if (sameStates(states, this.drawn)) {
            return;
        }
        this.drawn = states;
        const context = this.context;
        context.fillStyle = "rgb(0, 0, 0)";
        context.fillRect(0, 0, this.canvas.width, this.canvas.height);
        for (let column = 0; column < this.slots; ++column) {
            for (let row = 0; row < bandRows; ++row) {
                const state = stateAt(states, bandRows, column, row);
                const x = column * cell;
                const y = row * cell;
                if (state.marked) {
                    context.fillStyle = markColour;
                    context.fillRect(x, y, cell - 1, cell - 1);
                    context.fillStyle = ledColour(state.lit, 1);
                    context.fillRect(x + 2, y + 2, cell - 5, cell - 5);
                } else {
                    context.fillStyle = ledColour(state.lit, 1);
                    context.fillRect(x, y, cell - 1, cell - 1);
                }
            }
        }
    }
}
