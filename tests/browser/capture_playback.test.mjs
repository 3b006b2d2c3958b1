// SPDX-License-Identifier: MIT
//
// What a firmware really showed: display_watch's capture of the fault fixture
// (tests/fixtures/display_trace_faults.txt, written by the test with GLOBE_DISPLAY_WATCH and the
// example's image GLOBE_DISPLAY_IMAGE) plays on the flat view and the sphere as it was seen, every
// column a fault names marked, and the wrong column's wrong LEDs alone.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import test from "node:test";
import { chooseFile, looksLit, looksMarked, openPage, readLeds, run, setting } from "./browser_page.mjs";

// display_watch's capture of the fault fixture; it finds faults, so exits 1.
function capturedFaults() {
    const folder = mkdtempSync(join(tmpdir(), "globe-capture-"));
    try {
        const path = join(folder, "faults.json");
        const watch = run(setting("GLOBE_DISPLAY_WATCH"), ["--image", setting("GLOBE_DISPLAY_IMAGE"), "--capture", path,
            join(setting("GLOBE_SOURCE_DIR"), "tests", "fixtures", "display_trace_faults.txt")]);
        assert.equal(watch.status, 1, watch.stderr);
        return readFileSync(path);
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

test("a capture with wrong columns plays with those columns marked", async () => {
    const { close, page, problems } = await openPage();
    try {
        const capture = capturedFaults();
        const { revolutions, faults } = JSON.parse(capture);
        const seen = revolutions[0].columns;
        const faulty = [...new Set(faults.filter((fault) => fault.revolution === 0).map((fault) => fault.column))].sort((a, b) => a - b);
        // The fixture's wrong column: LEDs lit where the module's are not.
        const wrong = faults.find((fault) => fault.what.startsWith("LEDs "));
        assert.ok(wrong, "the capture names no wrong column");
        await chooseFile(page, "capture.json", capture);
        await page.waitForFunction(() => document.getElementById("source").textContent.startsWith("playing"));
        await page.evaluate(() => window.globePreview.set({ paused: true, phase: 0.999, turn: 0, tilt: 0 }));
        const leds = await readLeds(page, "flat");
        const markedColumns = [...new Set(leds.filter((led) => looksMarked(led.mark)).map((led) => led.column))].sort((a, b) => a - b);
        assert.deepEqual(markedColumns, faulty);
        const wrongRows = leds.filter((led) => led.column === wrong.column && looksMarked(led.mark)).map((led) => led.row);
        assert.deepEqual(wrongRows, [...Array(16).keys()].filter((row) => (((wrong.seen ^ wrong.expected) >> row) & 1) === 1));
        // The sphere marks them too: a ring round the wrong LED, in the mark's colour.
        const sphere = await page.evaluate(({ column, row }) => {
            const place = window.globePreview.ledPosition(column, row);
            const canvas = document.getElementById("sphere");
            const data = canvas.getContext("2d").getImageData(place.x - 8, place.y - 8, 17, 17).data;
            let ring = 0;
            for (let i = 0; i < data.length; i += 4) {
                ring += data[i] > 200 && data[i + 1] < 90 ? 1 : 0;
            }
            return ring;
        }, { column: wrong.column, row: wrongRows[0] });
        assert.ok(sphere > 3, "no ring round the wrong LED on the sphere");
        for (const led of leds) {
            const bit = led.column < seen.length && ((seen[led.column] >> led.row) & 1) === 1;
            assert.equal(looksLit(led.rgba), bit, `column ${led.column} row ${led.row}: not as captured`);
        }
        assert.deepEqual(problems.console, []);
    } finally {
        await close();
    }
});

// The example built for another board, at 20 revolutions a second, the globe for 10 and the banner
// for 5: its capture plays at its rate, and the sequence is its own.
test("a capture plays at its firmware's rate, and the sequence follows its firmware", async () => {
    const { close, page, problems } = await openPage();
    const folder = mkdtempSync(join(tmpdir(), "globe-capture-"));
    try {
        const board = setting("GLOBE_OTHER_BOARD");
        const path = join(folder, "other.json");
        const watch = run(setting("GLOBE_DISPLAY_WATCH"), ["--image", join(board, "copy", "build-emulator", "display.elf"),
            "--capture", path, join(board, "trace")]);
        assert.equal(watch.status, 0, watch.stderr);
        assert.equal(await page.evaluate(() => window.globePreview.state().rate), 25);
        await chooseFile(page, "other.json", readFileSync(path));
        await page.waitForFunction(() => document.getElementById("source").textContent.startsWith("playing"));
        assert.match(await page.textContent("#source"), /at the firmware's 20 revolutions a second$/);
        assert.equal(await page.evaluate(() => window.globePreview.state().rate), 20);
        assert.equal(await page.inputValue("#rate"), "20");
        assert.equal(await page.textContent("#rate-shown"), "20");
        const shown = [];
        for (const phase of [0.5, 9.9, 10.1, 14.9, 15.1]) {
            shown.push(await page.evaluate((phase) => {
                window.globePreview.set({ mode: "sequence", paused: true, phase });
                return window.globePreview.state().picture;
            }, phase));
        }
        assert.deepEqual(shown, ["globe", "globe", "banner", "banner", "globe"]);
        assert.deepEqual(problems.console, []);
    } finally {
        await close();
        rmSync(folder, { recursive: true, force: true });
    }
});

test("a capture of one revolution says so in the singular", async () => {
    const { close, page } = await openPage();
    try {
        const capture = { format: "globe-capture-1", columns_per_revolution: { globe: 200, banner: 100 },
            revolutions: [{ picture: "banner", columns: [1, 2, 3] }], faults: [] };
        await chooseFile(page, "one.json", JSON.stringify(capture));
        await page.waitForFunction(() => document.getElementById("source").textContent.startsWith("playing"));
        assert.equal(await page.textContent("#source"), "playing the capture one.json: 1 revolution, 0 faults");
    } finally {
        await close();
    }
});
