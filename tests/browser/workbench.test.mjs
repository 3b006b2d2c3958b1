// SPDX-License-Identifier: MIT
//
// The page as a designer's workbench, in a laptop's window: LEDs painted with the mouse and the
// keyboard, undone and redone, the sphere and the band following through the module's lookups,
// and the pictures saved as text and as PNG, which the real globe_tables takes and lists LED by
// LED as the page does. Then the layout: the sphere and the spin together at 1024 x 768, the flat
// pictures scrolled, not squeezed, at a phone's width, marks that show, and the settings' faults.

import assert from "node:assert/strict";
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import test from "node:test";
import { looksMarked, openPage, run, setting } from "./browser_page.mjs";

const laptop = { viewport: { width: 1024, height: 768 } };

// A copy of the tree's pictures and generated files, which globe_tables works on.
function copyOfTheTree(folder) {
    const source = setting("GLOBE_SOURCE_DIR");
    const tree = join(folder, "tree");
    cpSync(join(source, "globe", "pictures"), join(tree, "globe", "pictures"), { recursive: true });
    copyFileSync(join(source, "globe", "globe_data.inc"), join(tree, "globe", "globe_data.inc"));
    mkdirSync(join(tree, "progs"));
    copyFileSync(join(source, "progs", "reference_data.inc"), join(tree, "progs", "reference_data.inc"));
    return tree;
}

// Where on the screen an LED of the painted picture is, its scroller moved to show it.
async function paintPoint(page, column, row) {
    const place = await page.evaluate(({ column, row }) => {
        const place = window.globePreview.paintPosition(column, row);
        const canvas = document.getElementById("paint");
        canvas.scrollIntoView({ block: "center" });
        canvas.parentElement.scrollLeft = Math.max(0, place.x - 200);
        return place;
    }, { column, row });
    const box = await page.locator("#paint").boundingBox();
    return { x: box.x + place.x, y: box.y + place.y };
}

const painted = (page) => page.evaluate(() => window.globePreview.painted());
const changeList = (page) => page.$$eval("#changes li", (items) => items.map((item) => item.textContent));

async function save(page, button, folder) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
    const path = join(folder, download.suggestedFilename());
    await download.saveAs(path);
    return { name: download.suggestedFilename(), path };
}

// The LEDs globe_tables --check lists for a picture given from outside.
function toolLeds(tree, option, file) {
    const checked = run(setting("GLOBE_TABLES"), ["--check", option, file], { cwd: tree });
    assert.equal(checked.status, 1, checked.stderr);
    return checked.stdout.split("\n").filter((line) => line.includes(": row "));
}

test("a person paints, undoes and saves, and globe_tables takes both files", async () => {
    const { close, page, problems } = await openPage(undefined, laptop);
    const folder = mkdtempSync(join(tmpdir(), "globe-workbench-"));
    try {
        const tree = copyOfTheTree(folder);
        await page.click('input[name="mode"][value="banner"]');
        await page.click("#pause");
        const before = await painted(page);
        assert.equal(before.picture, "banner");
        assert.equal(before.rows.length, 16);

        // A click switches one LED; the module's lookup, the band and the sphere follow.
        let point = await paintPoint(page, 88, 6);
        await page.mouse.click(point.x, point.y);
        let now = await painted(page);
        assert.equal(now.rows[6][88], !before.rows[6][88]);
        const value = await page.evaluate(() => window.globePreview.lookup("led_write", 88));
        assert.equal(((value >> 6) & 1) === 1, now.rows[6][88]);
        assert.equal(await page.evaluate(() => window.globePreview.shownValue(88)), value);
        assert.equal(await page.evaluate(() => window.globePreview.marks(88)), 1 << 6);

        // A drag paints the LEDs it passes with the first one's new state, as one step.
        const from = await paintPoint(page, 10, 2);
        const to = await paintPoint(page, 14, 2);
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(to.x, to.y, { steps: 12 });
        await page.mouse.up();
        now = await painted(page);
        const stroke = !before.rows[2][10];
        assert.deepEqual(now.rows[2].slice(10, 15), Array(5).fill(stroke));

        // The keyboard: the picture takes focus, the arrows move the cursor (from the LED last
        // clicked), Space switches the LED under it.
        await page.focus("#paint");
        const start = await page.evaluate(() => window.globePreview.cursor());
        assert.deepEqual(start, { column: 10, row: 2 });
        for (const key of ["ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft",
            "ArrowDown", "ArrowDown", "ArrowUp", "ArrowUp"]) {
            await page.keyboard.press(key);
        }
        await page.keyboard.press("Space");
        assert.equal((await painted(page)).rows[2][3], !before.rows[2][3]);
        assert.match(await page.textContent("#paint-readout"), /row 2, column 3/);

        // Undo and redo, by key and by button.
        await page.keyboard.press("Control+z");
        assert.equal((await painted(page)).rows[2][3], before.rows[2][3]);
        await page.keyboard.press("Control+Shift+z");
        assert.equal((await painted(page)).rows[2][3], !before.rows[2][3]);
        // A key that undoes works wherever the focus is but in a field being typed in.
        await page.click('input[name="mode"][value="banner"]');
        await page.keyboard.press("Control+z");
        assert.equal((await painted(page)).rows[2][3], before.rows[2][3]);
        await page.click("#redo");
        await page.click("#undo");
        await page.click("#undo");
        now = await painted(page);
        assert.equal(now.rows[2][3], before.rows[2][3]);
        assert.deepEqual(now.rows[2].slice(10, 15), before.rows[2].slice(10, 15));
        await page.keyboard.press("Control+y");
        assert.deepEqual((await painted(page)).rows[2].slice(10, 15), Array(5).fill(stroke));
        await page.click("#redo");
        now = await painted(page);

        // The list of changed LEDs, with its count.
        const changed = [];
        now.rows.forEach((row, y) => row.forEach((lit, x) => {
            if (lit !== before.rows[y][x]) {
                changed.push(`globe/pictures/banner.txt: row ${y}, column ${x}: ${lit ? "." : "#"} -> ${lit ? "#" : "."}`);
            }
        }));
        assert.ok(changed.length >= 3, `only ${changed.length} LEDs changed`);
        assert.deepEqual(await changeList(page), changed);
        assert.equal(await page.textContent("#changes-count"),
            `${changed.length} LEDs changed since the module's data (globe_tables --check lists the same):`);

        // Saved as text and as PNG: globe_tables --check lists exactly the painted LEDs, and takes them.
        const text = await save(page, "#save-text", folder);
        const png = await save(page, "#save-png", folder);
        assert.deepEqual([text.name, png.name], ["banner.txt", "banner.png"]);
        assert.deepEqual(toolLeds(tree, "--banner", text.path), changed);
        assert.deepEqual(toolLeds(tree, "--banner", png.path), changed);
        const taken = run(setting("GLOBE_TABLES"), ["--banner", png.path], { cwd: tree });
        assert.equal(taken.status, 0, taken.stderr);
        assert.equal(run(setting("GLOBE_TABLES"), ["--check", "--banner", text.path], { cwd: tree }).status, 0);

        // The globe picture: an LED in each half; led_globe adds them.
        await page.click('input[name="mode"][value="globe"]');
        const globe = await painted(page);
        assert.equal(globe.rows.length, 32);
        for (const [column, row] of [[30, 3], [150, 16 + 9]]) {
            point = await paintPoint(page, column, row);
            await page.mouse.click(point.x, point.y);
        }
        const layers = await page.evaluate(() => [30, 150].map((column) => [
            window.globePreview.tableValue("globe1", column) + window.globePreview.tableValue("globe2", column),
            window.globePreview.lookup("led_globe", column), window.globePreview.shownValue(column)]));
        for (const [sum, lookup, shown] of layers) {
            assert.equal(lookup, sum);
            assert.equal(shown, sum);
        }
        const globeText = await save(page, "#save-text", folder);
        const globePng = await save(page, "#save-png", folder);
        assert.deepEqual([globeText.name, globePng.name], ["globe-picture.txt", "globe-picture.png"]);
        const globeChanges = (await changeList(page)).filter((line) => line.startsWith("globe/pictures/globe.txt"));
        assert.equal(globeChanges.length, 2);
        assert.deepEqual(toolLeds(tree, "--picture", globeText.path), globeChanges);
        assert.deepEqual(toolLeds(tree, "--picture", globePng.path), globeChanges);
        assert.deepEqual(problems.console, []);
    } finally {
        await close();
        rmSync(folder, { recursive: true, force: true });
    }
});

test("at 1024 x 768 the sphere and the spin are in view together; marks show on every LED", async () => {
    const { close, page } = await openPage(undefined, laptop);
    try {
        const inView = async (selector) => {
            const box = await page.locator(selector).boundingBox();
            return box.y >= 0 && box.y + box.height <= 768 && box.x >= 0 && box.x + box.width <= 1024;
        };
        assert.ok(await inView("#sphere"), "the sphere is not in view");
        assert.ok(await inView("#spin"), "the spin controls are not in view");
        const legend = await page.textContent("#legend");
        for (const words of ["a lit LED", "an unlit LED", "marked"]) {
            assert.ok(legend.includes(words), `the legend says nothing of ${words}`);
        }

        // A lit and an unlit LED switched: both marked, with a frame two pixels wide.
        await page.evaluate(() => window.globePreview.set({ mode: "banner", paused: true }));
        const rows = (await painted(page)).rows;
        const lit = rows[6].indexOf(true);
        const unlit = rows[6].indexOf(false);
        for (const column of [lit, unlit]) {
            const point = await paintPoint(page, column, 6);
            await page.mouse.click(point.x, point.y);
        }
        const marks = await page.evaluate(({ lit, unlit }) => {
            const pixel = (id, x, y) => Array.from(document.getElementById(id).getContext("2d").getImageData(x, y, 1, 1).data);
            const out = [];
            for (const column of [lit, unlit]) {
                const flat = window.globePreview.flatPosition(column, 6);
                const paint = window.globePreview.paintPosition(column, 6);
                out.push(pixel("flat", flat.markX, flat.markY), pixel("flat", flat.markX + 1, flat.markY + 1),
                    pixel("paint", paint.markX, paint.markY), pixel("paint", paint.markX + 1, paint.markY + 1));
            }
            return out;
        }, { lit, unlit });
        for (const rgba of marks) {
            assert.ok(looksMarked(rgba), `a mark drawn ${rgba}`);
        }
    } finally {
        await close();
    }
});

test("at a phone's width the flat pictures scroll and keep their size", async () => {
    const { close, page } = await openPage(undefined, { viewport: { width: 390, height: 844 } });
    try {
        const sizes = await page.evaluate(() => ["paint", "flat"].map((id) => {
            const canvas = document.getElementById(id);
            return { id, width: canvas.width, shown: canvas.getBoundingClientRect().width,
                scrolls: canvas.parentElement.scrollWidth > canvas.parentElement.clientWidth };
        }));
        for (const size of sizes) {
            assert.equal(size.shown, size.width, `${size.id} is squeezed`);
            assert.ok(size.scrolls, `${size.id} does not scroll`);
        }
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), "the page is wider than the phone");
    } finally {
        await close();
    }
});

test("the readout forgets the picture it pointed at, and a negative persistence is refused", async () => {
    const { close, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", paused: true, turn: 0, tilt: 0 }));
        const place = await page.evaluate(() => window.globePreview.ledPosition(0, 8));
        const box = await page.locator("#sphere").boundingBox();
        await page.mouse.move(box.x + place.x + 0.5, box.y + place.y + 0.5);
        assert.match(await page.textContent("#readout"), /led_globe\(0\)/);
        await page.click('input[name="mode"][value="banner"]');
        assert.equal(await page.textContent("#readout"), "point at an LED to see its column, row and value");

        await page.fill("#persistence", "-5");
        assert.ok(await page.isVisible("#persistence-problem"), "no word of the refused persistence");
        assert.equal(await page.textContent("#persistence-problem"),
            "the persistence is a time of 0 ms or more, not -5: it stays 50 ms");
        assert.equal(await page.evaluate(() => window.globePreview.state().persistence), 0.05);
        await page.fill("#persistence", "80");
        assert.ok(!(await page.isVisible("#persistence-problem")));
        assert.equal(await page.evaluate(() => window.globePreview.state().persistence), 0.08);
    } finally {
        await close();
    }
});
