// SPDX-License-Identifier: MIT
//
// The band flat, as show_globe draws it: 16 rows, row 0 at the top, one column a cell from the
// left. Each LED is a square of its state; a marked LED gets a frame two pixels wide in the mark's
// colour, which shows on lit and unlit LEDs alike.

import { bandRows } from "./globe_lookups.js";
import { ledColour, markColour } from "./sphere_view.js";

export const cell = 8; // pixels an LED takes, with a gap of one

export class FlatView {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext("2d");
        this.slots = 0;
    }

    layout(slots) {
        this.slots = slots;
        this.canvas.width = slots * cell;
        this.canvas.height = bandRows * cell;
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

    // `led(column, row)` gives { lit, marked }: the flat view shows the data, not the spin.
    draw(led) {
        const context = this.context;
        context.fillStyle = "rgb(0, 0, 0)";
        context.fillRect(0, 0, this.canvas.width, this.canvas.height);
        for (let column = 0; column < this.slots; ++column) {
            for (let row = 0; row < bandRows; ++row) {
                const state = led(column, row);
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
