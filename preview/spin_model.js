// SPDX-License-Identifier: MIT
//
// Persistence of vision. The band turns at a rate in revolutions a second and shows column c of a
// picture of N columns during its slot, from c/N to (c + 1)/N of each revolution, and at no other
// time. The eye keeps what it saw for the persistence time: a column is drawn as bright as the
// share of one slot it was lit within that time, so at rates where a revolution takes less than the
// persistence every column is seen whole (a steady picture), and at low rates only the band's
// last columns are, the oldest fading as its slot leaves the persistence time. At rate 0 the band
// stands still and only the column in front of it is lit.
//
// Positions are phases, in revolutions from the start: the band is at the phase's fraction.

// The display example's sequence (examples/display/display_config.h): the globe for 75 revolutions,
// then the banner for 50, and again.
export const exampleSequence = [
    { picture: "globe", revolutions: 75 },
    { picture: "banner", revolutions: 50 },
];

// The part of the example's sequence that revolution `revolution` (0 and up) belongs to: its picture
// and the revolution it started at.
export function sequenceSegment(revolution, sequence = exampleSequence) {
    const cycle = sequence.reduce((sum, part) => sum + part.revolutions, 0);
    const cycleStart = Math.floor(revolution / cycle) * cycle;
    let start = cycleStart;
    for (const part of sequence) {
        if (revolution < start + part.revolutions) {
            return { picture: part.picture, start };
        }
        start += part.revolutions;
    }
    return { picture: sequence[0].picture, start: cycleStart };
}

// The column of an N-column picture that the band shows at a phase.
export function bandColumn(phase, slots) {
    const position = Math.floor(phase * slots);
    return ((position % slots) + slots) % slots;
}

// How bright column `column` of a picture of `slots` columns is seen at `phase`, 0 to 1: 1 while it
// is lit, else the share of a slot it was lit within the last `window` revolutions (the persistence
// time times the rate), counting no slot before the phase `since` (when the picture came on).
export function columnBrightness(column, slots, phase, window, since = -Infinity) {
    const position = phase * slots; // in columns
    if (bandColumn(phase, slots) === column) {
        return 1;
    }
    const full = Math.min(1, window * slots);
    if (full <= 0) {
        return 0;
    }
    const start = Math.max(position - window * slots, since * slots);
    let seen = 0;
    // The end of the column's last slot before now, then the revolutions before it.
    for (let end = Math.floor((position - column - 1) / slots) * slots + column + 1; end > start; end -= slots) {
        seen += Math.max(0, Math.min(end, position) - Math.max(end - 1, start));
        if (seen >= full) {
            return 1;
        }
    }
    return seen / full;
}

// The revolution (0 and up) the column's last slot before `phase` belongs to: the current one for
// the columns the band has passed in it, the one before for the others.
export function lastRevolutionOf(column, slots, phase) {
    const revolution = Math.floor(phase);
    return column <= bandColumn(phase, slots) ? revolution : revolution - 1;
}
