// SPDX-License-Identifier: MIT
//
// The screenshot the guide shows, made by the page itself: the whole workbench in a laptop's window,
// the globe paused at a known place and a few LEDs of the globe picture painted, written to
// GLOBE_SCREENSHOT (build/preview/preview.png). docs/editing.md says how it becomes docs/preview.png.

import assert from "node:assert/strict";
import { statSync } from "node:fs";
import test from "node:test";
import { openPage, setting } from "./browser_page.mjs";

test("the page's screenshot is written", async () => {
    const { close, page } = await openPage(undefined, { viewport: { width: 1024, height: 768 } });
    try {
        await page.evaluate(() => window.globePreview.set({ mode: "globe", rate: 25, paused: true, phase: 12.3, turn: 1.2, tilt: 0.35 }));
        // Three LEDs switched where the sphere shows them, so that their marks are seen.
        for (const [column, row] of [[40, 9], [41, 9], [42, 9]]) {
            const place = await page.evaluate(({ column, row }) => window.globePreview.paintPosition(column, row), { column, row });
            await page.locator("#paint").scrollIntoViewIfNeeded();
            const box = await page.locator("#paint").boundingBox();
            await page.mouse.click(box.x + place.x, box.y + place.y);
        }
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.mouse.move(0, 0);
        const path = setting("GLOBE_SCREENSHOT");
        await page.screenshot({ path, fullPage: true });
        assert.ok(statSync(path).size > 10000, "the screenshot is nearly empty");
    } finally {
        await close();
    }
});
