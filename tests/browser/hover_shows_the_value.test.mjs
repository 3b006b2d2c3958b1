// SPDX-License-Identifier: MIT
//
// Pointing at an LED, on the sphere or the flat view, shows its column, row and the lookup's value
// in decimal, hexadecimal and bits.

import assert from "node:assert/strict";
import test from "node:test";
import { openPage } from "./browser_page.mjs";

function expectedText(column, row, lookup, value) {
    const lit = ((value >> row) & 1) === 1 ? "lit" : "unlit";
    const hex = "0x" + value.toString(16).padStart(4, "0");
    return `column ${column}, row ${row}: ${lit}; ${lookup}(${column}) = ${value} = ${hex} = ${value.toString(2).padStart(16, "0")}b`;
}

test("pointing at an LED shows its column, row and the lookup's value", async () => {
    const { close, page } = await openPage();
    try {
        const cases = [
            { mode: "globe", lookup: "led_globe", column: 119, row: 0 },
            { mode: "globe", lookup: "led_globe", column: 40, row: 9 },
            { mode: "banner", lookup: "led_write", column: 15, row: 8 },
        ];
        for (const { mode, lookup, column, row } of cases) {
            const turn = (2 * Math.PI * (column + 0.5)) / (mode === "globe" ? 200 : 100);
            await page.evaluate(({ mode, turn }) => window.globePreview.set({ mode, paused: true, turn, tilt: 0 }), { mode, turn });
            const place = await page.evaluate(({ column, row }) => window.globePreview.ledPosition(column, row), { column, row });
            const box = await page.locator("#sphere").boundingBox();
            await page.mouse.move(box.x + place.x + 0.5, box.y + place.y + 0.5);
            const value = await page.evaluate(({ lookup, column }) => window.globePreview.lookup(lookup, column), { lookup, column });
            assert.equal(await page.textContent("#readout"), expectedText(column, row, lookup, value));

            const flat = await page.evaluate(({ column, row }) => window.globePreview.flatPosition(column, row), { column, row });
            const flatBox = await page.locator("#flat").boundingBox();
            const flatSize = await page.evaluate(() => document.getElementById("flat").width);
            const scale = flatBox.width / flatSize;
            await page.mouse.move(flatBox.x + (flat.x + 0.5) * scale, flatBox.y + (flat.y + 0.5) * scale);
            assert.equal(await page.textContent("#readout"), expectedText(column, row, lookup, value));
        }
    } finally {
        await close();
    }
});

test("dragging turns and tilts the view", async () => {
    const { close, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", paused: true, turn: 0, tilt: 0 }));
        const before = await page.evaluate(() => window.globePreview.ledPosition(0, 8));
        const box = await page.locator("#sphere").boundingBox();
        await page.mouse.move(box.x + 300, box.y + 300);
        await page.mouse.down();
        await page.mouse.move(box.x + 360, box.y + 340, { steps: 5 });
        await page.mouse.up();
        const after = await page.evaluate(() => window.globePreview.ledPosition(0, 8));
        assert.ok(after.x !== before.x && after.y !== before.y, `the LED stayed at ${before.x},${before.y}`);
    } finally {
        await close();
    }
});
