// SPDX-License-Identifier: MIT
//
// The preview page: the settings, the spin, the files a person gives it, and the hooks its browser
// test reads (window.globePreview).

import { bandRows, bytesFromHex, isLit, loadLookups, pictures } from "./globe_lookups.js";
import { parsePicture, PictureProblem } from "./picture_file.js";
import { isPng, largestPngFile, largestTextFile, parsePngPicture, pngHeader, pngScale } from "./png_picture.js";
import { parseCapture } from "./capture_file.js";
import { bandColumn, columnBrightness, exampleSequence, lastRevolutionOf, sequenceSegment } from "./spin_model.js";
import { SphereView } from "./sphere_view.js";
import { FlatView } from "./flat_view.js";
import { changedLeds, History, PaintView, picturePng, pictureText, rowsFromTables, writeTables } from "./workbench.js";

const element = (id) => document.getElementById(id);

const state = {
    mode: "globe", // globe, banner, sequence or capture
    rate: 25, // revolutions a second
    persistence: 0.05, // seconds
    phase: 0, // revolutions turned since the start
    paused: false,
    // The pictures being worked on, as rows of LEDs (the globe picture's 32, the banner's 16), and
    // the picture file each came from, if any; the module's tables hold them.
    work: { globe: null, banner: null },
    original: { globe: null, banner: null }, // the module's data, as rows
    cursor: null, // the keyboard's LED in the painted picture, { column, row }
    capture: null,
    sequence: exampleSequence, // the pictures' order: the example's, or a capture's firmware's
};
const history = new History();

let lookups = null;
const sphere = new SphereView(element("sphere"));
const flat = new FlatView(element("flat"));
const paint = new PaintView(element("paint"));
const frameTimes = [];

function hex4(value) {
    return "0x" + value.toString(16).padStart(4, "0");
}

// What the module's lookup answers now, on the tables as painted.
function lookupValue(picture, column) {
    return lookups[pictures[picture].lookup](column);
}

// What it answers for the module's own data, as it computes it from its tables.
function moduleValue(picture, column) {
    const original = lookups.original;
    return picture === "globe" ? original.globe1[column] + original.globe2[column] : original.w[column];
}

// Whether a picture differs from the module's data.
function edited(picture) {
    return state.work[picture].rows.some((row, y) => row.some((lit, x) => lit !== state.original[picture][y][x]));
}

// The picture the workbench paints: the one shown, or the globe picture.
function paintedPicture() {
    return state.mode === "banner" ? "banner" : "globe";
}

// What the band shows now: the picture, its columns, and for each column its value, its brightness
// and the rows to mark.
function currentFrame() {
    const window = state.persistence * state.rate;
    let picture = state.mode;
    let since = -Infinity;
    let revolutionOf = null;
    if (state.mode === "sequence") {
        const segment = sequenceSegment(Math.max(0, Math.floor(state.phase)), state.sequence);
        picture = segment.picture;
        since = segment.start;
    } else if (state.mode === "capture") {
        const count = state.capture.revolutions.length;
        const revolution = ((Math.floor(state.phase) % count) + count) % count;
        picture = state.capture.revolutions[revolution].picture;
        revolutionOf = (column) => {
            const last = lastRevolutionOf(column, pictures[picture].columns, state.phase);
            const index = ((last % count) + count) % count;
            return state.capture.revolutions[index].picture === picture ? index : revolution;
        };
        // A revolution of another picture before this one showed none of these columns.
        const previous = (revolution + count - 1) % count;
        if (state.capture.revolutions[previous].picture !== picture) {
            since = Math.floor(state.phase);
        }
    }
    const slots = pictures[picture].columns;
    const columns = [];
    for (let column = 0; column < slots; ++column) {
        const module = moduleValue(picture, column);
        let value = lookupValue(picture, column);
        let marks = 0;
        let source = `${pictures[picture].lookup}(${column})`;
        if (state.mode === "capture") {
            const revolution = revolutionOf(column);
            const seen = state.capture.revolutions[revolution].columns;
            value = column < seen.length ? seen[column] : 0;
            source = `revolution ${revolution}, as seen`;
            // A fault marks the LEDs that differ from what was expected; a column the trace never
            // showed, or whose fault is in its writes (none, or several), whole.
            for (const fault of state.capture.faults) {
                if (fault.revolution === revolution && fault.column === column) {
                    const differs = column < seen.length && Number.isInteger(fault.seen) && Number.isInteger(fault.expected)
                        ? (fault.seen ^ fault.expected) & 0xffff : 0;
                    marks |= differs !== 0 ? differs : 0xffff;
                }
            }
        } else if (value !== module) {
            marks = (value ^ module) & 0xffff;
            source += state.work[picture].name === null ? " on the painted picture" : ` on ${state.work[picture].name}`;
        }
        columns.push({
            value, module, marks, source,
            brightness: columnBrightness(column, slots, state.phase, window, since),
        });
    }
    return { picture, slots, columns, bandPhase: state.phase - Math.floor(state.phase) };
}

let lastFrame = null;

function render() {
    const started = performance.now();
    const frame = currentFrame();
    if (sphere.slots !== frame.slots || sphere.positions === null) {
        sphere.layout(frame.slots);
    }
    if (flat.slots !== frame.slots) {
        flat.layout(frame.slots);
    }
    sphere.draw((column, row) => {
        const entry = frame.columns[column];
        return { lit: isLit(entry.value, row), brightness: entry.brightness, marked: isLit(entry.marks, row) };
    }, frame.bandPhase);
    flat.draw((column, row) => {
        const entry = frame.columns[column];
        return { lit: isLit(entry.value, row), marked: isLit(entry.marks, row) };
    });
    drawPaint();
    lastFrame = frame;
    const revolution = Math.floor(state.phase);
    element("status").textContent =
        `${frame.picture}, revolution ${revolution}, band at column ${bandColumn(state.phase, frame.slots)} ` +
        `of ${frame.slots}${state.paused ? ", paused" : ""}`;
    frameTimes.push(performance.now() - started);
    if (frameTimes.length > 120) {
        frameTimes.shift();
    }
}

function drawPaint() {
    const picture = paintedPicture();
    if (paint.picture !== picture) {
        paint.layout(picture);
        state.cursor = null;
        element("paint-title").textContent = picture === "globe"
            ? "The globe picture: globe1, rows 0 to 15, over globe2, rows 16 to 31 (led_globe adds them)"
            : "The banner: w, rows 0 to 15";
        element("save-text").textContent = `save as ${pictures[picture].saveName}.txt (for globe_tables ${pictures[picture].option})`;
        element("save-png").textContent = `save as ${pictures[picture].saveName}.png (for globe_tables ${pictures[picture].option})`;
    }
    const rows = state.work[picture].rows;
    const original = state.original[picture];
    paint.draw((column, row) => ({ lit: rows[row][column], marked: rows[row][column] !== original[row][column] }),
        document.activeElement === element("paint") ? state.cursor : null);
}

// The list of LEDs changed since the module's data, as globe_tables lists them, and what can be
// undone.
function showChanges() {
    const list = element("changes");
    list.replaceChildren();
    let count = 0;
    for (const picture of Object.keys(pictures)) {
        for (const change of changedLeds(picture, state.original[picture], state.work[picture].rows)) {
            const item = document.createElement("li");
            item.textContent = change.text;
            list.append(item);
            ++count;
        }
    }
    element("changes-count").textContent = count === 0
        ? "No LED changed since the module's data"
        : `${count} ${count === 1 ? "LED" : "LEDs"} changed since the module's data (globe_tables --check lists the same):`;
    element("undo").disabled = history.done.length === 0;
    element("redo").disabled = history.undone.length === 0;
    element("clear").disabled = !Object.keys(pictures).some(edited) && state.mode !== "capture";
}

// Switches LEDs: each { picture, row, column, from, to } is set to `to` (or back to `from`), the
// module's tables written anew, and every view drawn at once.
function applyLeds(leds, back = false) {
    const touched = new Set();
    for (const led of leds) {
        state.work[led.picture].rows[led.row][led.column] = back ? led.from : led.to;
        touched.add(led.picture);
    }
    for (const picture of touched) {
        writeTables(picture, state.work[picture].rows, lookups.tables);
    }
    showChanges();
    render();
}

// One step of the history: the LEDs that make `picture` hold `rows`.
function stepTo(picture, rows) {
    const leds = [];
    state.work[picture].rows.forEach((row, y) => row.forEach((lit, x) => {
        if (lit !== rows[y][x]) {
            leds.push({ picture, row: y, column: x, from: lit, to: rows[y][x] });
        }
    }));
    return leds;
}

function undo() {
    const step = history.undo();
    if (step !== undefined) {
        applyLeds([...step.leds].reverse(), true);
    }
}

function redo() {
    const step = history.redo();
    if (step !== undefined) {
        applyLeds(step.leds);
    }
}

function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function save(kind) {
    const picture = paintedPicture();
    const rows = state.work[picture].rows;
    const name = `${pictures[picture].saveName}.${kind}`;
    if (kind === "txt") {
        download(name, new TextEncoder().encode(pictureText(rows)), "text/plain");
    } else {
        download(name, await picturePng(rows), "image/png");
    }
    element("saved").textContent = `saved ${name}: give it to globe_tables ${pictures[picture].option} ${name}`;
}

function describe(led) {
    if (led === null || lastFrame === null) {
        return "point at an LED to see its column, row and value";
    }
    const entry = lastFrame.columns[led.column];
    const bits = entry.value.toString(2).padStart(bandRows, "0");
    let text = `column ${led.column}, row ${led.row}: ${isLit(entry.value, led.row) ? "lit" : "unlit"}; ` +
        `${entry.source} = ${entry.value} = ${hex4(entry.value)} = ${bits}b`;
    if (entry.value !== entry.module && state.mode !== "capture") {
        text += `; the module's ${pictures[lastFrame.picture].lookup}(${led.column}) = ${entry.module} = ${hex4(entry.module)}`;
    }
    return text;
}

// The spin, a frame a display refresh, while it is not paused. A paused page asks for no frames at
// all: every change to what a frame shows draws it at once, so a still page costs nothing between
// changes, and `spin` starts the frames again when the pause ends.
let spinning = false;
let lastTime = null;
function animate(time) {
    if (state.paused) {
        spinning = false;
        return;
    }
    if (lastTime !== null) {
        state.phase += (state.rate * Math.min(time - lastTime, 100)) / 1000;
        render();
    }
    lastTime = time;
    requestAnimationFrame(animate);
}

function spin() {
    if (!spinning && !state.paused) {
        spinning = true;
        lastTime = null;
        requestAnimationFrame(animate);
    }
}

function setPaused(paused) {
    state.paused = paused;
    element("pause").textContent = paused ? "spin" : "pause";
    spin();
}

function showProblem(text) {
    const problem = element("problem");
    problem.textContent = text;
    problem.hidden = text === "";
}

// A file is read as a PNG when its name ends in .png or it starts with the PNG signature, as the
// tools decide.
function pngFile(name, bytes) {
    return name.toLowerCase().endsWith(".png") || isPng(bytes);
}

// The side of an LED's square in a PNG for a picture, from its header; 0 for none of its sizes.
function pngScaleFor(bytes, picture) {
    try {
        const shape = pictures[picture];
        return pngScale(pngHeader(bytes), shape.fileRows, shape.columns, shape.shapeName);
    } catch (error) {
        return 0;
    }
}

async function readPicture(name, bytes, picture) {
    const shape = pictures[picture];
    if (!pngFile(name, bytes)) {
        return parsePicture(bytes, shape.fileRows, shape.columns, shape.shapeName);
    }
    // A banner of 2N x 2N pixels an LED is the globe picture's size at N x N: such a PNG is the
    // globe picture, as globe_tables decides.
    const scale = pngScaleFor(bytes, picture);
    for (const other of Object.keys(pictures)) {
        const otherScale = other === picture ? 0 : pngScaleFor(bytes, other);
        if (scale !== 0 && otherScale !== 0 && otherScale < scale) {
            const otherShape = pictures[other];
            throw new PictureProblem(0, 0, `the PNG is ${otherShape.columns * otherScale} x ${otherShape.fileRows * otherScale} ` +
                `pixels, the size of the ${otherShape.shapeName} with each LED ${otherScale} x ${otherScale} pixels: ` +
                `draw the ${shape.shapeName} with each LED an odd N x N square`);
        }
    }
    return parsePngPicture(bytes, shape.fileRows, shape.columns, shape.shapeName);
}

// Reads a file a person chose or dropped. A bad file is said with the tool's reason, line and
// column, and the view keeps what it showed.
async function openFile(name, bytes) {
    showProblem("");
    const text = new TextDecoder().decode(bytes.subarray(0, 64)).trimStart();
    if (!pngFile(name, bytes) && text.startsWith("{")) {
        try {
            state.capture = parseCapture(new TextDecoder().decode(bytes));
        } catch (error) {
            showProblem(`${name}: ${error.message}`);
            return;
        }
        const captureMode = document.querySelector('input[name="mode"][value="capture"]');
        captureMode.disabled = false;
        captureMode.checked = true;
        state.mode = "capture";
        state.phase = 0;
        // The firmware's own rate and sequence, from its image's display record.
        const firmware = state.capture.firmware;
        if (firmware !== null) {
            setRate(firmware.rate);
            state.sequence = firmware.sequence;
        }
        const revolutions = state.capture.revolutions.length;
        const faults = state.capture.faults.length;
        element("source").textContent = `playing the capture ${name}: ${counted(revolutions, "revolution")}, ` +
            `${counted(faults, "fault")}` +
            (firmware === null ? "" : `, at the firmware's ${firmware.rate} revolutions a second`);
        showChanges();
        render();
        return;
    }
    // globe_tables reads no larger picture: a PNG's limit by its name, else a text's.
    const limit = name.toLowerCase().endsWith(".png") ? largestPngFile : largestTextFile;
    if (bytes.length > limit) {
        showProblem(`cannot read ${name}: it has ${bytes.length} bytes, more than the ${limit} it may have`);
        return;
    }
    // The picture shown takes the file; in the sequence or a capture, the file's own shape says which.
    const targets = state.mode === "globe" || state.mode === "banner" ? [state.mode] : ["globe", "banner"];
    let problem = null;
    for (const picture of targets) {
        try {
            const rows = await readPicture(name, bytes, picture);
            const leds = stepTo(picture, rows);
            history.record({ leds });
            state.work[picture].name = name;
            applyLeds(leds);
            element("source").textContent = `showing ${name} as the ${pictures[picture].shapeName}, ` +
                "the LEDs that differ from the module's marked";
            return;
        } catch (error) {
            if (!(error instanceof PictureProblem)) {
                throw error;
            }
            problem = problem ?? { picture, error };
        }
    }
    // As globe_tables does, say when the file is the other picture.
    let hint = "";
    for (const other of Object.keys(pictures)) {
        if (other !== problem.picture && targets.length === 1) {
            try {
                await readPicture(name, bytes, other);
                hint = ` (this is a ${pictures[other].shapeName}: give it with ${pictures[other].option})`;
            } catch (error) {
                // not the other picture either
            }
        }
    }
    const where = problem.error.line > 0 ? `${name}:${problem.error.message}` : `${name}: ${problem.error.message}`;
    showProblem(where + hint);
}

function counted(count, noun) {
    return `${count} ${noun}${count === 1 ? "" : "s"}`;
}

function setMode(mode) {
    state.mode = mode;
    document.querySelector(`input[name="mode"][value="${mode}"]`).checked = true;
    // What was pointed at belongs to the picture shown before.
    element("readout").textContent = describe(null);
    render();
}

function setRate(rate) {
    state.rate = rate;
    element("rate").value = String(rate);
    element("rate-shown").textContent = String(rate);
}

// The LED under a pointer event on a canvas drawn by `view`.
function ledUnder(event, canvas, view) {
    const box = canvas.getBoundingClientRect();
    const x = ((event.clientX - box.left) * canvas.width) / box.width;
    const y = ((event.clientY - box.top) * canvas.height) / box.height;
    return view.ledAt(x, y);
}

// Click or drag on the painted picture: the first LED switches, and the others the stroke passes
// take its new state; a stroke is one step to undo. Arrow keys move the cursor, Space switches.
function connectPainting() {
    const canvas = element("paint");
    let stroke = null;
    const paintLed = (led) => {
        const picture = paintedPicture();
        const rows = state.work[picture].rows;
        if (led === null || rows[led.row][led.column] === stroke.to) {
            return;
        }
        const change = { picture, row: led.row, column: led.column, from: rows[led.row][led.column], to: stroke.to };
        stroke.leds.push(change);
        applyLeds([change]);
    };
    canvas.addEventListener("pointerdown", (event) => {
        const led = ledUnder(event, canvas, paint);
        if (led === null) {
            return;
        }
        stroke = { leds: [], to: !state.work[paintedPicture()].rows[led.row][led.column] };
        state.cursor = led;
        canvas.setPointerCapture(event.pointerId);
        paintLed(led);
    });
    canvas.addEventListener("pointermove", (event) => {
        const led = ledUnder(event, canvas, paint);
        if (stroke !== null) {
            paintLed(led);
        }
        element("paint-readout").textContent = led === null ? "" : `row ${led.row}, column ${led.column}`;
    });
    const endStroke = () => {
        if (stroke !== null) {
            history.record({ leds: stroke.leds });
            stroke = null;
            showChanges();
        }
    };
    canvas.addEventListener("pointerup", endStroke);
    canvas.addEventListener("pointercancel", endStroke);
    canvas.addEventListener("focus", () => {
        state.cursor = state.cursor ?? { column: 0, row: 0 };
        render();
    });
    canvas.addEventListener("blur", () => render());
    canvas.addEventListener("keydown", (event) => {
        const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
        const picture = pictures[paintedPicture()];
        const cursor = state.cursor ?? { column: 0, row: 0 };
        if (event.key in moves) {
            const [across, down] = moves[event.key];
            state.cursor = {
                column: (cursor.column + across + picture.columns) % picture.columns,
                row: Math.min(picture.fileRows - 1, Math.max(0, cursor.row + down)),
            };
        } else if (event.key === " " || event.key === "Enter") {
            const rows = state.work[paintedPicture()].rows;
            const change = { picture: paintedPicture(), row: cursor.row, column: cursor.column,
                from: rows[cursor.row][cursor.column], to: !rows[cursor.row][cursor.column] };
            history.record({ leds: [change] });
            applyLeds([change]);
        } else {
            return;
        }
        event.preventDefault();
        const led = paint.ledPosition(state.cursor.column, state.cursor.row);
        const scroller = canvas.parentElement;
        if (led.markX < scroller.scrollLeft || led.markX + 12 > scroller.scrollLeft + scroller.clientWidth) {
            scroller.scrollLeft = led.markX - scroller.clientWidth / 2;
        }
        element("paint-readout").textContent = `cursor at row ${state.cursor.row}, column ${state.cursor.column}`;
        render();
    });
    // Undo and redo from anywhere but a field being typed in, which has its own.
    document.addEventListener("keydown", (event) => {
        const typing = event.target instanceof HTMLInputElement && ["number", "text"].includes(event.target.type);
        if (!(event.ctrlKey || event.metaKey) || typing) {
            return;
        }
        const key = event.key.toLowerCase();
        if (key === "z" && !event.shiftKey) {
            undo();
        } else if ((key === "z" && event.shiftKey) || key === "y") {
            redo();
        } else {
            return;
        }
        event.preventDefault();
    });
    element("undo").addEventListener("click", undo);
    element("redo").addEventListener("click", redo);
    element("save-text").addEventListener("click", () => save("txt"));
    element("save-png").addEventListener("click", () => save("png"));
}

function connectControls() {
    for (const radio of document.querySelectorAll('input[name="mode"]')) {
        radio.addEventListener("change", () => setMode(radio.value));
    }
    const rate = element("rate");
    rate.addEventListener("input", () => {
        setRate(Number(rate.value));
        render();
    });
    const persistence = element("persistence");
    persistence.addEventListener("input", () => {
        const value = Number(persistence.value);
        const refused = persistence.value.trim() === "" || !Number.isFinite(value) || value < 0;
        if (!refused) {
            state.persistence = value / 1000;
        }
        const problem = element("persistence-problem");
        problem.textContent = refused
            ? `the persistence is a time of 0 ms or more, not ${persistence.value || "nothing"}: it stays ${Math.round(state.persistence * 1000)} ms`
            : "";
        problem.hidden = !refused;
        persistence.setAttribute("aria-invalid", refused ? "true" : "false");
        render();
    });
    element("span").addEventListener("input", (event) => {
        const value = Number(event.target.value);
        if (Number.isFinite(value) && value >= 10 && value <= 170) {
            sphere.spanDegrees = value;
            sphere.positions = null;
            render();
        }
    });
    element("pause").addEventListener("click", () => {
        setPaused(!state.paused);
        render();
    });
    element("step").addEventListener("click", () => {
        setPaused(true);
        const slots = lastFrame === null ? pictures.globe.columns : lastFrame.slots;
        state.phase = (Math.floor(state.phase * slots + 1e-9) + 1) / slots;
        render();
    });
    element("clear").addEventListener("click", () => {
        const leds = [];
        for (const picture of Object.keys(pictures)) {
            leds.push(...stepTo(picture, state.original[picture]));
            state.work[picture].name = null;
        }
        history.record({ leds });
        if (state.mode === "capture") {
            setMode("globe");
        }
        element("source").textContent = "showing the module's data";
        showProblem("");
        applyLeds(leds);
    });
    element("file").addEventListener("change", async (event) => {
        const file = event.target.files[0];
        if (file) {
            await openFile(file.name, new Uint8Array(await file.arrayBuffer()));
        }
        event.target.value = "";
    });
    document.body.addEventListener("dragover", (event) => {
        event.preventDefault();
        document.body.classList.add("dropping");
    });
    document.body.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
    document.body.addEventListener("drop", async (event) => {
        event.preventDefault();
        document.body.classList.remove("dropping");
        const file = event.dataTransfer.files[0];
        if (file) {
            await openFile(file.name, new Uint8Array(await file.arrayBuffer()));
        }
    });

    // Drag to turn and tilt; point to read an LED.
    const canvas = element("sphere");
    let dragging = null;
    canvas.addEventListener("pointerdown", (event) => {
        dragging = { x: event.clientX, y: event.clientY, turn: sphere.turn, tilt: sphere.tilt };
        canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener("pointerup", () => {
        dragging = null;
    });
    canvas.addEventListener("pointermove", (event) => {
        if (dragging !== null) {
            sphere.turn = dragging.turn - (event.clientX - dragging.x) / 200;
            sphere.tilt = Math.max(-1.4, Math.min(1.4, dragging.tilt + (event.clientY - dragging.y) / 200));
            sphere.positions = null;
            render();
            return;
        }
        const box = canvas.getBoundingClientRect();
        const x = ((event.clientX - box.left) * canvas.width) / box.width;
        const y = ((event.clientY - box.top) * canvas.height) / box.height;
        element("readout").textContent = describe(sphere.ledAt(x, y));
    });
    const flatCanvas = element("flat");
    flatCanvas.addEventListener("pointermove", (event) => {
        element("readout").textContent = describe(ledUnder(event, flatCanvas, flat));
    });
    connectPainting();
}

// The module's bytes: inlined by the self-contained page, else beside the page.
async function moduleBytes() {
    if (typeof globalThis.globeWasmHex === "string") {
        return bytesFromHex(globalThis.globeWasmHex);
    }
    const response = await fetch("globe.wasm");
    return new Uint8Array(await response.arrayBuffer());
}

// For the browser test: set any part of the state and draw at once, and read where things are.
function exposeHooks() {
    window.globePreview = {
        set(settings) {
            if ("mode" in settings) setMode(settings.mode);
            if ("rate" in settings) setRate(settings.rate);
            if ("persistence" in settings) state.persistence = settings.persistence;
            if ("phase" in settings) state.phase = settings.phase;
            if ("paused" in settings) setPaused(settings.paused);
            if ("turn" in settings || "tilt" in settings || "span" in settings) {
                sphere.turn = settings.turn ?? sphere.turn;
                sphere.tilt = settings.tilt ?? sphere.tilt;
                sphere.spanDegrees = settings.span ?? sphere.spanDegrees;
                sphere.positions = null;
            }
            render();
        },
        state: () => ({ ...state, slots: lastFrame.slots, picture: lastFrame.picture }),
        lookup: (name, column) => lookups[name](column),
        shownValue: (column) => lastFrame.columns[column].value,
        marks: (column) => lastFrame.columns[column].marks,
        ledPosition: (column, row) => sphere.ledPosition(column, row),
        flatPosition: (column, row) => flat.ledPosition(column, row),
        paintPosition: (column, row) => paint.ledPosition(column, row),
        painted: () => ({ picture: paintedPicture(), rows: state.work[paintedPicture()].rows.map((row) => row.slice()) }),
        cursor: () => state.cursor,
        tableValue: (name, column) => lookups.tables[name][column],
        frameTimes: () => frameTimes.slice(),
        sequence: () => state.sequence,
    };
}

async function start() {
    try {
        lookups = await loadLookups(await moduleBytes());
    } catch (error) {
        showProblem(`cannot load the globe module: ${error.message}`);
        throw error;
    }
    for (const picture of Object.keys(pictures)) {
        state.original[picture] = rowsFromTables(picture, lookups.original);
        state.work[picture] = { rows: state.original[picture].map((row) => row.slice()), name: null };
    }
    connectControls();
    exposeHooks();
    showChanges();
    render();
    spin();
    document.body.dataset.ready = "yes";
}

start();
