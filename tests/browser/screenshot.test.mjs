// SPDX-License-Identifier: MIT
//
// The screenshot the guide shows, made by the page itself: the whole page with the globe paused
// at a known place, written to GLOBE_SCREENSHOT (build/preview/preview.png). docs/editing.md says
// how it becomes docs/preview.png.

import assert from "node:assert/strict";
import { statSync } from "node:fs";
import test from "node:test";
import { openPage, setting } from "./browser_page.mjs";

test("the page's screenshot is written", async () => {
    const { browser, page } = await openPage();
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", rate: 25, paused: true, phase: 12.3, turn: 1.2, tilt: 0.35 }));
        const path = setting("GLOBE_SCREENSHOT");
        await page.screenshot({ path, fullPage: true });
        assert.ok(statSync(path).size > 10000, "the screenshot is nearly empty");
    } finally {
        await browser.close();
    }
});
