// SPDX-License-Identifier: MIT
//
// The built page opens from file:// alone: no console error, and no request for anything but the
// page's own file, while it spins through every picture it shows.

import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import test from "node:test";
import { openPage, setting } from "./browser_page.mjs";

test("the page loads from file:// with no console error and no request beyond its file", async () => {
    const { close, page, problems } = await openPage();
    try {
        for (const mode of ["globe", "banner", "sequence"]) {
            await page.click(`input[name="mode"][value="${mode}"]`);
            await page.waitForTimeout(300);
        }
        await page.hover("#sphere");
        await page.click("#pause");
        await page.click("#step");
        assert.deepEqual(problems.console, []);
        assert.deepEqual(problems.requests, []);
        assert.match(await page.textContent("#status"), /paused/);
    } finally {
        await close();
    }
});

test("the page alone, copied to another folder as to a bug report, still runs the module", async () => {
    const folder = mkdtempSync(join(tmpdir(), "globe-page-"));
    try {
        const copy = join(folder, "globe.html");
        copyFileSync(setting("GLOBE_PREVIEW_PAGE"), copy);
        const { close, page, problems } = await openPage(copy);
        try {
            const value = await page.evaluate(() => window.globePreview.lookup("led_write", 15));
            assert.ok(Number.isInteger(value));
            assert.deepEqual(problems.console, []);
            assert.deepEqual(problems.requests, []);
        } finally {
            await close();
        }
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
});
