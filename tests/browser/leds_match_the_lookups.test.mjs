// SPDX-License-Identifier: MIT
//
// What the sphere draws is what the module answers: with the spin paused at the real rate (every
// column seen whole), the pixel at each LED's drawn place is lit exactly where the lookup's bit is
// set, for every LED of every column of both pictures, seen from four sides.

import assert from "node:assert/strict";
import test from "node:test";
import { looksLit, looksUnlit, openPage, readLeds } from "./browser_page.mjs";

const lookups = { globe: "led_globe", banner: "led_write" };

for (const [picture, lookup] of Object.entries(lookups)) {
    test(`every LED of the ${picture} is drawn as ${lookup} says`, async () => {
        const { close, page } = await openPage();
        try {
            const checked = new Set();
            const wrong = [];
            const views = [];
            for (const turn of [0, 0.5, 1, 1.5].map((share) => share * Math.PI)) {
                for (const tilt of [0, 0.9, -0.9]) {
                    views.push({ turn, tilt });
                }
            }
            for (const { turn, tilt } of views) {
                await page.evaluate(({ picture, turn, tilt }) => window.globePreview.set(
                    { mode: picture, paused: true, rate: 25, persistence: 0.05, phase: 10.25, turn, tilt }),
                { picture, turn, tilt });
                const values = await page.evaluate((lookup) => {
                    const { slots } = window.globePreview.state();
                    return Array.from({ length: slots }, (_, column) => window.globePreview.lookup(lookup, column));
                }, lookup);
                for (const led of await readLeds(page, "sphere")) {
                    const bit = ((values[led.column] >> led.row) & 1) === 1;
                    const drawnRight = bit ? looksLit(led.rgba) : looksUnlit(led.rgba);
                    if (!drawnRight || bit !== led.bit) {
                        wrong.push(`column ${led.column} row ${led.row}: bit ${bit}, pixel ${led.rgba}`);
                    }
                    checked.add(`${led.column},${led.row}`);
                }
            }
            const columns = await page.evaluate(() => window.globePreview.state().slots);
            assert.deepEqual(wrong, []);
            assert.equal(checked.size, columns * 16, "some LEDs were seen from no side");
        } finally {
            await close();
        }
    });
}
