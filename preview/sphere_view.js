// SPDX-License-Identifier: MIT
//
// The globe seen from the side: a sphere whose band of 16 LEDs spans an arc of latitudes, row 0 at
// the top, and whose columns sit at their longitudes, column c at the middle of its slot. The view
// turns about the spin axis and tilts towards the viewer; LEDs on the far side are not drawn.

import { bandRows } from "./globe_lookups.js";

export const unlitColour = [40, 40, 52];
export const litColour = [255, 214, 64];
export const markColour = "rgb(255, 48, 96)";

// The colour of an LED whose bit is `lit`, seen at `brightness` (0 to 1).
export function ledColour(lit, brightness) {
    const share = lit ? brightness : 0;
    const mixed = unlitColour.map((unlit, i) => Math.round(unlit + (litColour[i] - unlit) * share));
    return `rgb(${mixed[0]}, ${mixed[1]}, ${mixed[2]})`;
}

export class SphereView {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext("2d");
        this.turn = 0; // radians about the spin axis
        this.tilt = 0; // radians, positive shows the top
        this.spanDegrees = 120; // the band's arc, from row 0 to row 15
        this.positions = null;
        this.slots = 0;
    }

    // Latitude of a row, radians: the arc's span split in 15 equal steps, row 0 highest.
    latitude(row) {
        const span = (this.spanDegrees * Math.PI) / 180;
        return span / 2 - (row * span) / (bandRows - 1);
    }

    project(longitude, latitude) {
        const size = this.canvas.width;
        const radius = size * 0.45;
        const x = Math.cos(latitude) * Math.sin(longitude - this.turn);
        const y = Math.sin(latitude);
        const z = Math.cos(latitude) * Math.cos(longitude - this.turn);
        const upward = y * Math.cos(this.tilt) - z * Math.sin(this.tilt);
        const depth = y * Math.sin(this.tilt) + z * Math.cos(this.tilt);
        return { x: size / 2 + radius * x, y: size / 2 - radius * upward, depth, radius };
    }

    // Every LED's place on the canvas for a picture of `slots` columns, centred on a pixel so that
    // the pixel under an LED is its own colour.
    layout(slots) {
        this.slots = slots;
        this.positions = [];
        const rowStep = ((this.spanDegrees * Math.PI) / 180) / (bandRows - 1);
        for (let column = 0; column < slots; ++column) {
            const longitude = (2 * Math.PI * (column + 0.5)) / slots;
            const places = [];
            for (let row = 0; row < bandRows; ++row) {
                const latitude = this.latitude(row);
                const place = this.project(longitude, latitude);
                const across = place.radius * Math.cos(latitude) * ((2 * Math.PI) / slots) * Math.max(place.depth, 0);
                const down = place.radius * rowStep;
                places.push({
                    x: Math.floor(place.x) + 0.5,
                    y: Math.floor(place.y) + 0.5,
                    depth: place.depth,
                    size: Math.min(5, Math.max(1, 0.4 * Math.min(across, down))),
                });
            }
            this.positions.push(places);
        }
    }

    // Where an LED is drawn: its pixel, and whether it faces the viewer well enough to be told from
    // its neighbours (more than 60 degrees from the edge of the disc).
    ledPosition(column, row) {
        const place = this.positions[column][row];
        return { x: Math.floor(place.x), y: Math.floor(place.y), visible: place.depth > 0.5, drawn: place.depth > 0 };
    }

    // The LED under a point of the canvas, or null.
    ledAt(x, y) {
        let best = null;
        let bestDistance = Infinity;
        this.positions.forEach((places, column) => places.forEach((place, row) => {
            if (place.depth <= 0) {
                return;
            }
            const distance = Math.hypot(place.x - x, place.y - y);
            if (distance < Math.max(3, 2 * place.size) && distance < bestDistance) {
                best = { column, row };
                bestDistance = distance;
            }
        }));
        return best;
    }

    // Draws one frame: `led(column, row)` gives { lit, brightness, marked }, and the band itself
    // stands at `bandPhase` (the fraction of a revolution it has turned).
    draw(led, bandPhase) {
        const context = this.context;
        const size = this.canvas.width;
        context.fillStyle = "rgb(0, 0, 0)";
        context.fillRect(0, 0, size, size);
        context.beginPath();
        context.arc(size / 2, size / 2, size * 0.45, 0, 2 * Math.PI);
        context.fillStyle = "rgb(12, 14, 24)";
        context.fill();
        context.strokeStyle = "rgb(60, 64, 84)";
        context.lineWidth = 1;
        context.stroke();

        // The band's arc where it stands now, under the LEDs.
        context.beginPath();
        let started = false;
        for (let step = 0; step <= 30; ++step) {
            const place = this.project(2 * Math.PI * bandPhase, this.latitude((step * (bandRows - 1)) / 30));
            if (place.depth <= 0) {
                started = false;
                continue;
            }
            if (started) {
                context.lineTo(place.x, place.y);
            } else {
                context.moveTo(place.x, place.y);
                started = true;
            }
        }
        context.strokeStyle = "rgba(150, 150, 180, 0.6)";
        context.lineWidth = 2;
        context.stroke();

        for (let column = 0; column < this.slots; ++column) {
            for (let row = 0; row < bandRows; ++row) {
                const place = this.positions[column][row];
                if (place.depth <= 0) {
                    continue;
                }
                const state = led(column, row);
                context.beginPath();
                context.arc(place.x, place.y, place.size, 0, 2 * Math.PI);
                context.fillStyle = ledColour(state.lit, state.brightness);
                context.fill();
                if (state.marked) {
                    context.beginPath();
                    context.arc(place.x, place.y, place.size + 2, 0, 2 * Math.PI);
                    context.strokeStyle = markColour;
                    context.lineWidth = 2;
                    context.stroke();
                }
            }
        }
    }
}
