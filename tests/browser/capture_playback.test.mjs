// SPDX-License-Identifier: MIT
//
// What a firmware really showed: a display_watch capture plays on the sphere and the flat view,
// its faulty columns marked. GLOBE_CAPTURE names the capture and GLOBE_CAPTURE_FAULTY the faulty
// columns of its first revolution that the test expects marked ("2,3").

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";
import { chooseFile, looksLit, looksMarked, openPage, readLeds, setting } from "./browser_page.mjs";

test("a capture with wrong columns plays with those columns marked", async () => {
    const { browser, page, problems } = await openPage();
    try {
        const capture = readFileSync(setting("GLOBE_CAPTURE"));
        const faulty = setting("GLOBE_CAPTURE_FAULTY").split(",").map(Number);
        const seen = JSON.parse(capture).revolutions[0].columns;
        await chooseFile(page, "capture.json", capture);
        await page.waitForFunction(() => document.getElementById("source").textContent.startsWith("playing"));
        await page.evaluate(() => window.globePreview.set({ paused: true, phase: 0.999, turn: 0, tilt: 0 }));
        const leds = await readLeds(page, "flat");
        const markedColumns = [...new Set(leds.filter((led) => looksMarked(led.mark)).map((led) => led.column))].sort((a, b) => a - b);
        assert.deepEqual(markedColumns, faulty);
        for (const led of leds) {
            const bit = led.column < seen.length && ((seen[led.column] >> led.row) & 1) === 1;
            assert.equal(looksLit(led.rgba), bit, `column ${led.column} row ${led.row}: not as captured`);
        }
        assert.deepEqual(problems.console, []);
    } finally {
        await browser.close();
    }
});
