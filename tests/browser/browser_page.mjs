// SPDX-License-Identifier: MIT
//
// What the browser tests share: Debian's Chromium driven by playwright-core, the built preview
// page opened from file://, and the page's pixels read back from its canvases.
//
// Set by ctest: GLOBE_PREVIEW_PAGE (build/preview/globe.html), GLOBE_CHROMIUM (the browser) and,
// for the tests that run the tools, GLOBE_SHOW_GLOBE and GLOBE_TABLES.

import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { after } from "node:test";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

export function setting(name) {
    const value = process.env[name];
    assert.ok(value, `${name} is not set: run this test through ctest`);
    return value;
}

// One browser for the process (in_one_browser.mjs runs every script of a test in one), started by
// the first page it opens and closed when its tests end, with one tab, in which each test loads
// the page afresh: a new document, as a person reloading it, with nothing kept from the last one
// (the page stores nothing in the browser). A tab costs Chromium a renderer process of its own to
// start, which is most of what opening the page costs.
let browser = null;
let tab = null;
// What the page loaded now may fetch (its own file), and what it did wrong; set by each openPage,
// and its problems cleared by its close, for the tab's listeners.
let allowedUrl = null;
let problems = null;
after(async () => {
    if (browser !== null) {
        await (await browser).close();
    }
});

function sharedBrowser() {
    // Chromium's sandbox cannot start as root; any other user keeps it.
    const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
    browser = browser ?? chromium.launch({ executablePath: setting("GLOBE_CHROMIUM"), args });
    return browser;
}

// The file's tab: every request but the page's own file is refused and recorded, and console
// errors and uncaught exceptions are kept, in the problems of the page loaded now. A tab that
// crashed or was closed is replaced.
async function sharedTab() {
    if (tab !== null && !(await tab).isClosed()) {
        return tab;
    }
    tab = (async () => {
        const context = await (await sharedBrowser()).newContext({ deviceScaleFactor: 1, acceptDownloads: true });
        const page = await context.newPage();
        page.on("console", (message) => {
            if (message.type() === "error") {
                problems?.console.push(`${message.type()}: ${message.text()}`);
            }
        });
        page.on("pageerror", (error) => problems?.console.push(`uncaught: ${error.message}`));
        page.on("crash", () => page.close());
        await context.route("**/*", (route) => {
            const url = route.request().url();
            if (url === allowedUrl) {
                return route.continue();
            }
            problems?.requests.push(url);
            return route.abort();
        });
        return page;
    })();
    return tab;
}

// Loads the page afresh in the file's tab, its window `viewport` in size, and waits until it is
// ready; `problems` holds what it did wrong from then on. `close` unloads it (the tab shows a
// blank page, which runs nothing), so that nothing it does reaches the next test.
export async function openPage(path = setting("GLOBE_PREVIEW_PAGE"), { viewport = { width: 1300, height: 1000 } } = {}) {
    const page = await sharedTab();
    allowedUrl = pathToFileURL(path).href;
    const found = { console: [], requests: [] };
    problems = found;
    await page.setViewportSize(viewport);
    await page.goto(allowedUrl);
    await page.waitForSelector("body[data-ready=yes]", { timeout: 10000 });
    const close = async () => {
        problems = null;
        if (!page.isClosed()) {
            await page.goto("about:blank");
        }
    };
    return { close, page, problems: found };
}

// Every LED's drawn pixel on a canvas, with what the page says it shows: [{ column, row, x, y,
// rgba, bit, marked }]. `where` is "sphere" or "flat".
export async function readLeds(page, where) {
    // As JSON text: playwright's own transfer of thousands of small objects takes a second.
    const text = await page.evaluate((where) => {
        const preview = window.globePreview;
        const canvas = document.getElementById(where);
        const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const pixel = (x, y) => Array.from(pixels.subarray((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4));
        const leds = [];
        const { slots } = preview.state();
        for (let column = 0; column < slots; ++column) {
            const value = preview.shownValue(column);
            const marks = preview.marks(column);
            for (let row = 0; row < 16; ++row) {
                const place = where === "sphere" ? preview.ledPosition(column, row) : preview.flatPosition(column, row);
                if (where === "sphere" && !place.visible) {
                    continue;
                }
                leds.push({
                    column, row, x: place.x, y: place.y,
                    rgba: pixel(place.x, place.y),
                    mark: where === "flat" ? pixel(place.markX, place.markY) : null,
                    bit: ((value >> row) & 1) === 1,
                    marked: ((marks >> row) & 1) === 1,
                });
            }
        }
        return JSON.stringify(leds);
    }, where);
    return JSON.parse(text);
}

// How the page draws an LED: lit is its yellow, unlit a dark grey (sphere_view.js).
export function looksLit(rgba) {
    return rgba[0] > 160 && rgba[1] > 130;
}
export function looksUnlit(rgba) {
    return rgba[0] < 70 && rgba[1] < 70;
}
export function looksMarked(rgba) {
    return rgba[0] > 200 && rgba[1] < 90 && rgba[2] > 60;
}

// Runs a tool; returns { status, stdout, stderr }.
export function run(program, args, options = {}) {
    const result = spawnSync(program, args, { encoding: "utf8", ...options });
    assert.equal(result.error, undefined, `cannot run ${program}: ${result.error}`);
    return result;
}

export function runOrFail(program, args, options = {}) {
    return execFileSync(program, args, { ...options });
}

// Chooses a file on the page's file input, as a person would.
export async function chooseFile(page, name, bytes) {
    const mimeType = name.endsWith(".png") ? "image/png" : name.endsWith(".json") ? "application/json" : "text/plain";
    await page.setInputFiles("#file", { name, mimeType, buffer: Buffer.from(bytes) });
}
