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

const element = (id) => document.getElementById(id);

const state = {
    mode: "globe", // globe, banner, sequence or capture
    rate: 25, // revolutions a second
    persistence: 0.05, // seconds
    phase: 0, // revolutions turned since the start
    paused: false,
    edited: { globe: null, banner: null }, // a picture file's column values, shown in place of the module's
    capture: null,
};

let lookups = null;
const sphere = new SphereView(element("sphere"));
const flat = new FlatView(element("flat"));
const frameTimes = [];

function hex4(value) {
    return "0x" + value.toString(16).padStart(4, "0");
}

function moduleValue(picture, column) {
    return lookups[pictures[picture].lookup](column);
}

// What the band shows now: the picture, its columns, and for each column its value, its brightness
// and the rows to mark.
function currentFrame() {
    const window = state.persistence * state.rate;
    let picture = state.mode;
    let since = -Infinity;
    let revolutionOf = null;
    if (state.mode === "sequence") {
        const segment = sequenceSegment(Math.max(0, Math.floor(state.phase)));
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
        let value = module;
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
        } else if (state.edited[picture] !== null) {
            value = state.edited[picture].values[column];
            marks = (value ^ module) & 0xffff;
            source = `the picture file ${state.edited[picture].name}`;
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

function describe(led) {
    if (led === null || lastFrame === null) {
        return "point at an LED to see its column, row and value";
    }
    const entry = lastFrame.columns[led.column];
    const bits = entry.value.toString(2).padStart(bandRows, "0");
    let text = `column ${led.column}, row ${led.row}: ${isLit(entry.value, led.row) ? "lit" : "unlit"}; ` +
        `${entry.source} = ${entry.value} = ${hex4(entry.value)} = ${bits}b`;
    if (entry.value !== entry.module) {
        text += `; the module's ${pictures[lastFrame.picture].lookup}(${led.column}) = ${entry.module} = ${hex4(entry.module)}`;
    }
    return text;
}

// The spin, a frame a display refresh.
let lastTime = null;
function animate(time) {
    if (lastTime !== null && !state.paused) {
        state.phase += (state.rate * Math.min(time - lastTime, 100)) / 1000;
    }
    lastTime = time;
    render();
    requestAnimationFrame(animate);
}

function showProblem(text) {
    const problem = element("problem");
    problem.textContent = text;
    problem.hidden = text === "";
}

// A picture file in place of the module's data for its picture; its column values as the module
// computes them from a picture: a column's rows as bits, and for the globe picture the sum of its
// upper and lower half (led_globe adds the layers).
function valuesOf(picture, rows) {
    const columns = rows[0].length;
    const values = [];
    for (let column = 0; column < columns; ++column) {
        let value = 0;
        for (let half = 0; half < rows.length; half += bandRows) {
            let layer = 0;
            for (let row = 0; row < bandRows; ++row) {
                layer |= rows[half + row][column] ? 1 << row : 0;
            }
            value += layer;
        }
        values.push(value);
    }
    return values;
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
        element("source").textContent = `playing the capture ${name}: ${state.capture.revolutions.length} revolutions, ` +
            `${state.capture.faults.length} faults`;
        element("clear").disabled = false;
        render();
        return;
    }
    // globe_tables reads no larger picture: a PNG's limit by its name, else a text's.
    const limit = name.toLowerCase().endsWith(".png") ? largestPngFile : largestTextFile;
    if (bytes.length > limit) {
        showProblem(`cannot read ${name}: it has ${bytes.length} bytes, more than the ${limit} globe_tables reads`);
        return;
    }
    // The picture shown takes the file; in the sequence or a capture, the file's own shape says which.
    const targets = state.mode === "globe" || state.mode === "banner" ? [state.mode] : ["globe", "banner"];
    let problem = null;
    for (const picture of targets) {
        try {
            const rows = await readPicture(name, bytes, picture);
            state.edited[picture] = { name, values: valuesOf(picture, rows) };
            element("source").textContent = `showing ${name} as the ${pictures[picture].shapeName}, ` +
                "the LEDs that differ from the module's marked";
            element("clear").disabled = false;
            render();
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

function setMode(mode) {
    state.mode = mode;
    document.querySelector(`input[name="mode"][value="${mode}"]`).checked = true;
    render();
}

function connectControls() {
    for (const radio of document.querySelectorAll('input[name="mode"]')) {
        radio.addEventListener("change", () => setMode(radio.value));
    }
    const rate = element("rate");
    rate.addEventListener("input", () => {
        state.rate = Number(rate.value);
        element("rate-shown").textContent = rate.value;
    });
    element("persistence").addEventListener("input", (event) => {
        const value = Number(event.target.value);
        if (Number.isFinite(value) && value >= 0) {
            state.persistence = value / 1000;
        }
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
        state.paused = !state.paused;
        element("pause").textContent = state.paused ? "spin" : "pause";
    });
    element("step").addEventListener("click", () => {
        state.paused = true;
        element("pause").textContent = "spin";
        const slots = lastFrame === null ? pictures.globe.columns : lastFrame.slots;
        state.phase = (Math.floor(state.phase * slots + 1e-9) + 1) / slots;
        render();
    });
    element("clear").addEventListener("click", () => {
        state.edited = { globe: null, banner: null };
        if (state.mode === "capture") {
            setMode("globe");
        }
        element("source").textContent = "showing the module's data";
        element("clear").disabled = true;
        showProblem("");
        render();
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
        const box = flatCanvas.getBoundingClientRect();
        const x = ((event.clientX - box.left) * flatCanvas.width) / box.width;
        const y = ((event.clientY - box.top) * flatCanvas.height) / box.height;
        element("readout").textContent = describe(flat.ledAt(x, y));
    });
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
            if ("rate" in settings) state.rate = settings.rate;
            if ("persistence" in settings) state.persistence = settings.persistence;
            if ("phase" in settings) state.phase = settings.phase;
            if ("paused" in settings) state.paused = settings.paused;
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
        frameTimes: () => frameTimes.slice(),
        sequence: exampleSequence,
    };
}

async function start() {
    try {
        lookups = await loadLookups(await moduleBytes());
    } catch (error) {
        showProblem(`cannot load the globe module: ${error.message}`);
        throw error;
    }
    connectControls();
    exposeHooks();
    render();
    requestAnimationFrame(animate);
    document.body.dataset.ready = "yes";
}

start();
