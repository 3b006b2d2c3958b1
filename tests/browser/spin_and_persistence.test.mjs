// SPDX-License-Identifier: MIT
//
// Persistence of vision: at the real rate the drawn picture is steady (two frames one revolution
// apart are the same pixels), and at rate 0 the band stands still with only its own column lit.
// The frame time is measured and reported, not asserted.

import assert from "node:assert/strict";
import test from "node:test";
import { looksLit, openPage, readLeds } from "./browser_page.mjs";

// The sphere's pixels, losslessly as a PNG data URL: equal pixels, equal text.
async function spherePixels(page) {
    return page.evaluate(() => document.getElementById("sphere").toDataURL("image/png"));
}

test("at the real rate, frames one revolution apart are equal", async () => {
    const { close, page } = await openPage();
    try {
        for (const phase of [3.1234, 7.77]) {
            await page.evaluate((phase) => window.globePreview.set({ mode: "globe", rate: 25, paused: true, phase, tilt: 0.3 }), phase);
            const first = await spherePixels(page);
            await page.evaluate((phase) => window.globePreview.set({ phase: phase + 1 }), phase);
            const later = await spherePixels(page);
            assert.ok(first.length > 1000);
            assert.ok(first === later, `frames at ${phase} and ${phase + 1} differ`);
            // And half a revolution on, the band itself stands elsewhere.
            await page.evaluate((phase) => window.globePreview.set({ phase: phase + 0.5 }), phase);
            const half = await spherePixels(page);
            assert.ok(half !== first, "the band does not move");
        }
        // Within a revolution, too, every LED looks the same wherever the band is: the eye keeps
        // each column until it comes round again.
        const leds = async (phase) => {
            await page.evaluate((phase) => window.globePreview.set({ phase }), phase);
            return (await readLeds(page, "sphere")).map((led) => led.rgba.join(","));
        };
        const before = await leds(5.1);
        for (const phase of [5.3, 5.55, 5.8]) {
            assert.deepEqual(await leds(phase), before, `the LEDs at ${phase} differ from those at 5.1`);
        }
    } finally {
        await close();
    }
});

test("at rate 0 only the band's column is lit", async () => {
    const { close, page } = await openPage();
    try {
        const column = 119; // a column with lit LEDs
        const turn = (2 * Math.PI * (column + 0.5)) / 200;
        await page.evaluate(({ column, turn }) => window.globePreview.set(
            { mode: "globe", rate: 0, paused: false, phase: (column + 0.5) / 200, turn, tilt: 0 }), { column, turn });
        await page.waitForTimeout(200); // frames drawn while spinning at rate 0
        await page.evaluate(() => window.globePreview.set({ paused: true }));
        const lit = (await readLeds(page, "sphere")).filter((led) => looksLit(led.rgba));
        assert.ok(lit.length > 0, "no LED is lit");
        assert.deepEqual([...new Set(lit.map((led) => led.column))], [column]);
        assert.ok(lit.every((led) => led.bit));
    } finally {
        await close();
    }
});

test("the frame time at the real rate is measured", async () => {
    const { close, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", rate: 25, paused: false }));
        await page.waitForTimeout(1500);
        const times = await page.evaluate(() => window.globePreview.frameTimes());
        assert.ok(times.length > 10, "the page drew too few frames to measure");
        const sorted = [...times].sort((a, b) => a - b);
        const mean = times.reduce((sum, time) => sum + time, 0) / times.length;
        console.log(`frame time at 25 revolutions a second: mean ${mean.toFixed(2)} ms, ` +
            `median ${sorted[Math.floor(sorted.length / 2)].toFixed(2)} ms, ` +
            `longest ${sorted[sorted.length - 1].toFixed(2)} ms over ${times.length} frames`);
    } finally {
        await close();
    }
});

test("the example's sequence shows the globe for 75 revolutions, then the banner for 50", async () => {
    const { close, page } = await openPage();
    try {
        const shown = [];
        for (const phase of [0.5, 74.9, 75.1, 124.9, 125.1, 200.1]) {
            shown.push(await page.evaluate((phase) => {
                window.globePreview.set({ mode: "sequence", paused: true, phase });
                const { picture, slots } = window.globePreview.state();
                return `${picture} ${slots}`;
            }, phase));
        }
        assert.deepEqual(shown, ["globe 200", "globe 200", "banner 100", "banner 100", "globe 200", "banner 100"]);
    } finally {
        await close();
    }
});

test("step moves the band on by one column and pauses", async () => {
    const { close, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "banner", rate: 25, paused: true, phase: 3 + 41.5 / 100 }));
        for (const expected of [42, 43, 44]) {
            await page.click("#step");
            assert.match(await page.textContent("#status"), new RegExp(`band at column ${expected} of 100, paused$`));
        }
    } finally {
        await close();
    }
});

test("a paused page draws nothing and asks for no display refresh until what it shows changes", async () => {
    const { close, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", rate: 25, paused: true }));
        // The page's requests for a display refresh, counted from the pause on.
        await page.evaluate(() => {
            window.frameRequests = 0;
            const request = window.requestAnimationFrame.bind(window);
            window.requestAnimationFrame = (callback) => {
                window.frameRequests += 1;
                return request(callback);
            };
        });
        const still = await page.evaluate(() => window.globePreview.frameTimes());
        await page.waitForTimeout(300); // some 18 display refreshes
        assert.deepEqual(await page.evaluate(() => window.globePreview.frameTimes()), still, "a paused page went on drawing");
        assert.equal(await page.evaluate(() => window.frameRequests), 0, "a paused page asked for display refreshes");
        // A change while paused is drawn at once: the persistence changes the brightness, and the
        // button's "paused" goes from the status when the spin goes on.
        const before = await spherePixels(page);
        await page.fill("#persistence", "2");
        assert.notEqual(await spherePixels(page), before, "a new persistence was not drawn");
        const changed = await page.evaluate(() => window.globePreview.frameTimes());
        await page.click("#pause");
        assert.doesNotMatch(await page.textContent("#status"), /paused/);
        await page.waitForFunction(() => window.frameRequests > 2, undefined, { polling: 50 });
        assert.ok((await page.evaluate(() => window.globePreview.frameTimes())).length > changed.length + 1, "the spin went on without drawing");
    } finally {
        await close();
    }
});

test("while the globe spins, the flat views are drawn again only when their LEDs change", async () => {
    const { close, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", rate: 25, paused: false }));
        // A pixel the page would not draw, on each flat view: a redraw would paint it over.
        const marked = () => page.evaluate(() => ["flat", "paint"].map((id) => {
            const context = document.getElementById(id).getContext("2d");
            return Array.from(context.getImageData(0, 0, 1, 1).data).join(",");
        }));
        await page.evaluate(() => {
            for (const id of ["flat", "paint"]) {
                const context = document.getElementById(id).getContext("2d");
                context.fillStyle = "rgb(255, 0, 255)";
                context.fillRect(0, 0, 1, 1);
            }
        });
        const times = await page.evaluate(() => window.globePreview.frameTimes());
        await page.waitForTimeout(300); // some 18 display refreshes
        assert.notDeepEqual(await page.evaluate(() => window.globePreview.frameTimes()), times, "the globe did not spin");
        assert.deepEqual(await marked(), ["255,0,255,255", "255,0,255,255"], "a flat view was drawn again");
        // The banner's LEDs are other LEDs: both views show them at once.
        await page.evaluate(() => window.globePreview.set({ mode: "banner" }));
        assert.notDeepEqual((await marked())[0], "255,0,255,255", "the flat view kept the globe's LEDs");
        assert.notDeepEqual((await marked())[1], "255,0,255,255", "the painted picture kept the globe's");
    } finally {
        await close();
    }
});
