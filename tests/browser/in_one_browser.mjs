// SPDX-License-Identifier: MIT
//
// Runs the test scripts named on its command line in this one process, one after another, so that
// they share one Chromium and one tab (browser_page.mjs): starting them again for each script
// would cost more than most scripts' own tests.
//
//   node tests/browser/in_one_browser.mjs SCRIPT...

import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const scripts = process.argv.slice(2);
if (scripts.length === 0) {
    console.error("usage: node tests/browser/in_one_browser.mjs SCRIPT...");
    process.exit(2);
}
for (const script of scripts) {
    await import(pathToFileURL(resolve(script)).href);
}
