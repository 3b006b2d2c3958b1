// SPDX-License-Identifier: MIT
//
// Bad picture files that the page and globe_tables must refuse with the same words: built from the
// pictures as show_globe draws them, so they hold whatever the data are.

// drawing(view) gives show_globe's --ascii drawing of a view as lines.
export function badPictureCases(drawing) {
    const banner = drawing("banner");
    const picture = drawing("picture");
    const text = (lines) => Buffer.from(lines.join("\n") + "\n");
    const replaced = (lines, row, column, character) =>
        lines.map((line, i) => (i === row ? line.slice(0, column) + character + line.slice(column + 1) : line));
    return [
        { name: "a letter that is no LED", picture: "banner", file: "letter.txt", bytes: text(replaced(banner, 2, 4, "x")) },
        { name: "an accented letter", picture: "banner", file: "accent.txt", bytes: text(replaced(banner, 3, 10, "é")) },
        { name: "a byte that is no UTF-8", picture: "banner", file: "byte.txt", bytes: Buffer.concat([text(banner.slice(0, 4)), Buffer.from([0xff, 0x0a])]) },
        { name: "a short line", picture: "banner", file: "short.txt", bytes: text(replaced(banner, 5, 99, "")) },
        { name: "a long line", picture: "banner", file: "long.txt", bytes: text(replaced(banner, 6, 99, "##")) },
        { name: "a line too many", picture: "banner", file: "many.txt", bytes: text([...banner, banner[0]]) },
        { name: "a line too few", picture: "banner", file: "few.txt", bytes: text(banner.slice(0, 15)) },
        { name: "an empty file", picture: "banner", file: "empty.txt", bytes: Buffer.alloc(0) },
        { name: "the globe picture given as the banner", picture: "banner", file: "globe.txt", bytes: text(picture) },
        { name: "the banner given as the globe picture", picture: "globe", file: "banner.txt", bytes: text(banner) },
        { name: "half blocks", picture: "banner", file: "blocks.txt", bytes: text(banner.map((line) => "\u2580" + line.slice(1))) },
    ];
}
