// SPDX-License-Identifier: MIT
//
// The built page opens from file:// alone: no console error, and no request for anything but the
// page's own file, while it spins through every picture it shows.

import assert from "node:assert/strict";
import test from "node:test";
import { openPage } from "./browser_page.mjs";

test("the page loads from file:// with no console error and no request beyond its file", async () => {
    const { browser, page, problems } = await openPage();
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
        await browser.close();
    }
});
