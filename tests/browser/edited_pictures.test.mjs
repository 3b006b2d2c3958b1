// SPDX-License-Identifier: MIT
//
// A picture file shown before it is written: the LEDs that differ from the module's are marked, and
// no other; a bad file is refused with the reason, line and column globe_tables gives, and the view
// keeps what it showed.

import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import test from "node:test";
import { chooseFile, looksMarked, openPage, readLeds, run, setting } from "./browser_page.mjs";
import { badPictureCases, sharedBadPictures } from "./bad_picture_cases.mjs";

function drawing(view) {
    const result = run(setting("GLOBE_SHOW_GLOBE"), ["--ascii", "--view", view]);
    assert.equal(result.status, 0, result.stderr);
    return result.stdout.split("\n").slice(0, -1);
}

// Columns of a drawing whose every LED is unlit: an LED lit there changes that LED alone, in
// either layer of the globe picture (led_globe adds them, so elsewhere a carry could move it).
function emptyColumns(lines) {
    return [...lines[0]].map((_, column) => column).filter((column) => lines.every((line) => line[column] === "."));
}

function lightUp(lines, leds) {
    const edited = lines.map((line) => [...line]);
    for (const [row, column] of leds) {
        edited[row][column] = "#";
    }
    return edited.map((line) => line.join("")).join("\n") + "\n";
}

// The PNG with the LED at (row, column) drawn in the other state, encoded again by the browser.
async function flipPngLed(page, png, scale, row, column, lit) {
    const bytes = await page.evaluate(async ({ png, scale, row, column, lit }) => {
        const image = await createImageBitmap(new Blob([new Uint8Array(png)], { type: "image/png" }));
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        context.fillStyle = lit ? "rgb(0, 0, 0)" : "rgb(255, 255, 255)";
        context.fillRect(column * scale, row * scale, scale, scale);
        const blob = await canvas.convertToBlob({ type: "image/png" });
        return Array.from(new Uint8Array(await blob.arrayBuffer()));
    }, { png: Array.from(png), scale, row, column, lit });
    return Buffer.from(bytes);
}

async function markedLeds(page) {
    const leds = await readLeds(page, "flat");
    for (const led of leds) {
        assert.equal(looksMarked(led.mark), led.marked, `column ${led.column} row ${led.row}: mark drawn ${led.mark}`);
    }
    return leds.filter((led) => led.marked).map((led) => `${led.column},${led.row}`).sort();
}

test("an edited picture file marks exactly the edited LEDs", async () => {
    const { close, page, problems } = await openPage();
    try {
        // The banner: LEDs lit and unlit, anywhere.
        const banner = drawing("banner");
        const flips = [[0, 0], [8, 15], [15, 99]];
        const editedBanner = banner.map((line) => [...line]);
        for (const [row, column] of flips) {
            editedBanner[row][column] = editedBanner[row][column] === "#" ? "." : "#";
        }
        await page.evaluate(() => window.globePreview.set({ mode: "banner", paused: true }));
        assert.deepEqual(await markedLeds(page), []);
        await chooseFile(page, "banner.txt", editedBanner.map((line) => line.join("")).join("\r\n") + "\r\n");
        await page.waitForFunction(() => document.getElementById("source").textContent.includes("banner.txt"));
        assert.deepEqual(await markedLeds(page), flips.map(([row, column]) => `${column},${row}`).sort());

        // The globe picture: one LED in each layer, in columns where nothing else is lit.
        const picture = drawing("picture");
        const [first, second] = emptyColumns(picture);
        await page.evaluate(() => window.globePreview.set({ mode: "globe" }));
        await chooseFile(page, "globe.txt", lightUp(picture, [[5, first], [16 + 9, second]]));
        await page.waitForFunction(() => document.getElementById("source").textContent.includes("globe.txt"));
        assert.deepEqual(await markedLeds(page), [`${first},5`, `${second},9`].sort());

        // A PNG written by show_globe, one LED changed in an image editor (here the browser's own
        // canvas), at one pixel an LED and at 3 x 3 pixels an LED.
        await page.evaluate(() => window.globePreview.set({ mode: "banner" }));
        for (const scale of [1, 3]) {
            const folder = mkdtempSync(join(tmpdir(), "globe-png-"));
            try {
                const path = join(folder, "banner.png");
                const written = run(setting("GLOBE_SHOW_GLOBE"), ["--view", "banner", "--png", path, "--scale", String(scale)]);
                assert.equal(written.status, 0, written.stderr);
                const [row, column] = [3, 20];
                const lit = banner[row][column] === "#";
                const edited = await flipPngLed(page, readFileSync(path), scale, row, column, lit);
                await chooseFile(page, `edited-${scale}.png`, edited);
                await page.waitForFunction((name) => document.getElementById("source").textContent.includes(name), `edited-${scale}.png`);
                assert.deepEqual(await markedLeds(page), [`${column},${row}`]);
            } finally {
                rmSync(folder, { recursive: true, force: true });
            }
        }

        // Back to the module's data: nothing marked.
        await page.click("#clear");
        assert.deepEqual(await markedLeds(page), []);
        assert.deepEqual(problems.console, []);
    } finally {
        await close();
    }
});

test("the page refuses each bad picture with the words of globe_tables and keeps its view", async () => {
    const { close, page } = await openPage();
    const folder = mkdtempSync(join(tmpdir(), "globe-bad-pictures-"));
    try {
        // A tree with the pictures alone: globe_tables reads them, then the bad one, and stops.
        const emptyTree = mkdtempSync(join(folder, "tree-"));
        cpSync(join(setting("GLOBE_SOURCE_DIR"), "globe", "pictures"), join(emptyTree, "globe", "pictures"), { recursive: true });
        for (const badCase of badPictureCases(drawing)) {
            const option = badCase.picture === "banner" ? "--banner" : "--picture";
            writeFileSync(join(folder, badCase.file), badCase.bytes);
            const tool = run(setting("GLOBE_TABLES"), ["--check", option, badCase.file, "--root", emptyTree], { cwd: folder });
            assert.equal(tool.status, 2, `${badCase.name}: globe_tables ${tool.stderr}`);

            await page.evaluate((mode) => window.globePreview.set({ mode, paused: true, phase: 0.5 }), badCase.picture === "banner" ? "banner" : "globe");
            const before = await readLeds(page, "flat");
            const source = await page.textContent("#source");
            await page.evaluate(() => { document.getElementById("problem").hidden = true; });
            await chooseFile(page, badCase.file, badCase.bytes);
            await page.waitForFunction(() => !document.getElementById("problem").hidden);
            const shown = await page.textContent("#problem");
            assert.equal(`globe_tables: ${shown}\n`, tool.stderr, badCase.name);
            assert.deepEqual(await readLeds(page, "flat"), before, `${badCase.name}: the view changed`);
            assert.equal(await page.textContent("#source"), source);
        }
    } finally {
        await close();
        rmSync(folder, { recursive: true, force: true });
    }
});

test("the page refuses each bad PNG in the words of the tools' PNG reader", async () => {
    const { close, page } = await openPage();
    try {
        const folder = setting("GLOBE_BAD_PNGS");
        const lines = readFileSync(join(folder, "bad_pngs.tsv"), "utf8").split("\n").filter((line) => line !== "");
        assert.ok(lines.length > 5, "the PNG unit's test left too few cases");
        await page.evaluate(() => window.globePreview.set({ mode: "banner", paused: true }));
        const before = await readLeds(page, "flat");
        for (const line of lines) {
            const [file, row, column, text] = line.split("\t");
            await page.evaluate(() => { document.getElementById("problem").hidden = true; });
            await chooseFile(page, file, readFileSync(join(folder, file)));
            await page.waitForFunction(() => !document.getElementById("problem").hidden);
            const expected = row === "0" ? `${file}: ${text}` : `${file}:${row}:${column}: ${text}`;
            assert.equal(await page.textContent("#problem"), expected);
        }
        assert.deepEqual(await readLeds(page, "flat"), before, "a bad PNG changed the view");
    } finally {
        await close();
    }
});

test("gamma, colour space and profile chunks change no LED in the page, as in globe_tables", async () => {
    const { close, page } = await openPage();
    try {
        // png_pictures wrote them, each read by globe_tables as its sample banner: lit where the row
        // is the column's remainder by 16, on row 0 and in the last column.
        const folder = setting("GLOBE_BAD_PNGS");
        const lines = readFileSync(join(folder, "ancillary_pngs.tsv"), "utf8").split("\n").filter((line) => line !== "");
        assert.ok(lines.length >= 4, "the PNG unit's test left too few cases");
        const expected = [];
        for (let column = 0; column < 100; ++column) {
            let value = 0;
            for (let row = 0; row < 16; ++row) {
                value |= row === column % 16 || row === 0 || column === 99 ? 1 << row : 0;
            }
            expected.push(value);
        }
        await page.evaluate(() => window.globePreview.set({ mode: "banner", paused: true }));
        for (const line of lines) {
            const [file, name] = line.split("\t");
            await chooseFile(page, file, readFileSync(join(folder, file)));
            await page.waitForFunction((file) => document.getElementById("source").textContent.includes(file), file);
            const shown = await page.evaluate(() => Array.from({ length: 100 }, (_, column) => window.globePreview.shownValue(column)));
            assert.deepEqual(shown, expected, name);
        }
    } finally {
        await close();
    }
});

test("the page gives every case of the shared table of bad pictures the tool's words", async () => {
    const { close, page } = await openPage();
    try {
        const cases = sharedBadPictures(readFileSync(setting("GLOBE_BAD_PICTURES"), "utf8"));
        assert.ok(cases.length > 10, "the shared table holds too few cases");
        const wrong = [];
        await page.evaluate(() => window.globePreview.set({ paused: true }));
        for (const badCase of cases) {
            // Each drawing of the page takes a while: the mode is set when it changes.
            await page.evaluate((mode) => {
                if (window.globePreview.state().mode !== mode) {
                    window.globePreview.set({ mode, paused: true });
                }
                document.getElementById("problem").hidden = true;
            }, badCase.picture);
            await chooseFile(page, "picture.txt", badCase.bytes);
            await page.waitForFunction(() => !document.getElementById("problem").hidden);
            const shown = await page.textContent("#problem");
            if (shown !== `picture.txt:${badCase.expected}`) {
                wrong.push(`${badCase.expected}\n   the page: ${shown}`);
            }
        }
        assert.deepEqual(wrong, []);
    } finally {
        await close();
    }
});
