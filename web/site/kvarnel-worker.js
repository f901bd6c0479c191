// SPDX-License-Identifier: GPL-3.0-or-later
// The stand's worker: loads the model's WebAssembly module and drives runs
// in it pass by pass, as the desktop's worker thread does, while the page's
// thread stays free for the stand. A run is paced by wall time: pass i is
// made once i × passMs have passed since the start (passMs = 5 × f/50 ms,
// the desktop worker's pause), several passes per task when the timer is
// late, and no task spends more than PASS_BUDGET_MS on passes, so the page's
// requests (a frame, the stop key) are answered between them. Frames are
// composed only when the page asks: the latest pass is what it shows.
'use strict';

/* global importScripts, KvarnelModel */

const BASE_FREQUENCY_HZ = 50;
const PASS_PAUSE_MS = 5;
/** Longest stretch of passes in one task, ms. */
const PASS_BUDGET_MS = 12;
const MS_PER_DAY = 86400000;

let api = null; // the module's functions, once loaded
let instance = null;
let run = null; // the run in progress: {t0, passMs, timer, drainTold}
let framePass = 0; // passes the run in progress (or the last) has made

function post(message, transfer) {
    self.postMessage(message, transfer || []);
}

function state() {
    return JSON.parse(api.state());
}

function postState() {
    post({type: 'state', state: state()});
}

function fail(error) {
    post({type: 'error', message: String((error && error.message) || error)});
}

function bind(m) {
    const f = (name, returns, args) => m.cwrap(name, returns, args);
    return {
        state: f('kv_state', 'string', []),
        step: f('kv_step', 'number', ['number', 'number']),
        apply: f('kv_apply', 'number', ['string']),
        sceneLoad: f('kv_scene_load', 'number', ['number', 'number', 'number']),
        runBegin: f('kv_run_begin', 'number', ['number', 'number']),
        runPass: f('kv_run_pass', 'number', []),
        runPasses: f('kv_run_passes', 'number', []),
        runDraining: f('kv_run_draining', 'number', []),
        runStop: f('kv_run_stop', null, []),
        runEnd: f('kv_run_end', 'string', []),
        labChart: f('kv_lab_chart', 'string', ['number', 'string']),
        passDigest: f('kv_pass_digest', 'string', []),
        frame: f('kv_frame', 'number', []),
        frameWidth: f('kv_frame_width', 'number', []),
        frameHeight: f('kv_frame_height', 'number', []),
        frameDigest: f('kv_frame_digest', 'string', []),
        chartMeasure: f('kv_chart_measure', 'number', ['string']),
        chartIdle: f('kv_chart_idle', 'string', []),
        failAllocation: f('kv_fail_allocation', null, ['number']),
        journalHeader: f('kv_journal_header', 'string', ['number']),
        journalRow: f('kv_journal_row', 'string', ['string', 'number', 'number', 'number', 'number', 'number']),
    };
}

async function init(m) {
    let bytes = m.wasmBytes;
    if (!bytes) {
        const response = await fetch(m.wasmUrl);
        if (!response.ok) throw new Error(`${m.wasmUrl}: ${response.status}`);
        bytes = await response.arrayBuffer();
    }
    importScripts(m.moduleUrl);
    instance = await KvarnelModel({wasmBinary: new Uint8Array(bytes)});
    api = bind(instance);
    if (m.sceneRgba) loadScene(new Uint8Array(m.sceneRgba), m.sceneWidth, m.sceneHeight);
    // The chart is laid out in the desktop's measure unless the page hands
    // another (kv_chart_measure's keys).
    if (m.chartMeasure && !api.chartMeasure(JSON.stringify(m.chartMeasure))) throw new Error('the chart measure was refused');
    post({type: 'ready', state: state(), chart: api.chartIdle(), journalHeader: journalHeader()});
}

function loadScene(rgba, width, height) {
    const at = instance._malloc(rgba.length);
    if (!at) throw new Error('no memory for the scene picture');
    try {
        instance.HEAPU8.set(rgba, at);
        if (!api.sceneLoad(at, width, height)) throw new Error(`the scene picture (${width} x ${height}) is unusable`);
    } finally {
        instance._free(at);
    }
}

/** The chamber as the model stands, as bytes of its own for transfer. */
function composeFrame() {
    const at = api.frame();
    const width = api.frameWidth();
    const height = api.frameHeight();
    if (!at) throw new Error('the frame could not be composed');
    const pixels = instance.HEAPU8.slice(at, at + width * height * 4).buffer;
    return {pixels, width, height};
}

function sendFrame() {
    if (!api) return post({type: 'frame'});
    const frame = composeFrame();
    post({type: 'frame', pixels: frame.pixels, width: frame.width, height: frame.height, pass: framePass}, [frame.pixels]);
}

// ---- The journal: the desktop's header and rows, in both languages ---------------

function journalHeader() {
    return {ru: api.journalHeader(0), en: api.journalHeader(1)};
}

/** Local time as the desktop's journal writes it: yyyy-MM-dd HH:mm:ss. */
function journalWhen(date) {
    const two = (n) => String(n).padStart(2, '0');
    return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
        `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

/** The ended run's row; the model's counters are still the run's. */
function journalRow(result) {
    const when = journalWhen(new Date());
    const row = (english) =>
        api.journalRow(when, result.passes, result.stopped ? 1 : 0, result.made, result.drain_passes, english);
    return {ru: row(0), en: row(1), when, header: journalHeader()};
}

// ---- A run paced by the wall clock -------------------------------------------------

function passMsOf(frequency) {
    return (PASS_PAUSE_MS * frequency) / BASE_FREQUENCY_HZ;
}

function startRun(m) {
    if (run) return;
    const startMsOfDay = typeof m.startMsOfDay === 'number' ? m.startMsOfDay : Date.now() % MS_PER_DAY;
    const frequency = state().frequency;
    if (!api.runBegin(startMsOfDay, m.drain ? 1 : 0)) return postState();
    run = {t0: performance.now(), passMs: passMsOf(frequency), timer: 0, drainTold: false};
    framePass = 0;
    postState();
    run.timer = setTimeout(tick, 0);
}

function tick() {
    const r = run;
    if (!r) return;
    r.timer = 0;
    const taskStart = performance.now();
    let goesOn = true;
    try {
        for (;;) {
            const now = performance.now();
            if ((framePass + 1) * r.passMs > now - r.t0 || now - taskStart >= PASS_BUDGET_MS) break;
            goesOn = api.runPass() === 1;
            framePass = api.runPasses();
            if (!r.drainTold && api.runDraining()) {
                r.drainTold = true;
                post({type: 'drain'});
            }
            if (!goesOn) break;
        }
    } catch (e) {
        return abandonRun(e);
    }
    if (!goesOn) return endRun();
    const wait = r.t0 + (framePass + 1) * r.passMs - performance.now();
    r.timer = setTimeout(tick, Math.max(0, wait));
}

function endRun() {
    if (run && run.timer) clearTimeout(run.timer);
    run = null;
    const out = JSON.parse(api.runEnd());
    if (out && out.error) {
        post({type: 'error', message: out.error, run: true});
    } else if (out) {
        post({type: 'ended', result: out.result, chart: out.chart, lab: out.lab, journal: journalRow(out.result)});
    }
    postState();
}

// A trap inside the module (not an exception of the model, which ends the
// run by itself): the run is ended as far as the instance still can.
function abandonRun(error) {
    if (run && run.timer) clearTimeout(run.timer);
    run = null;
    try {
        api.runEnd();
    } catch (e) {
        // the instance is past saving; the error below says so
    }
    post({type: 'error', message: String((error && error.message) || error), run: true});
}

function stopRun() {
    if (!run) return;
    api.runStop();
    endRun();
}

// ---- The test hook: a whole run at once ----------------------------------------------

/** Runs with `settings` (kv_apply's keys) from `startMsOfDay`, draining or
 *  not; answers every pass's particle digest, the frame digests of the passes
 *  in `framePasses`, and the result. The settings found are put back. */
function trace(m) {
    if (run) return post({type: 'trace', error: 'a run is in progress'});
    const before = state();
    const restore = () =>
        api.apply(JSON.stringify({liquid: before.liquid, density: before.density, frequency: before.frequency,
            diameterMm: before.diameterMm, flow: before.flow, drag: before.drag}));
    if (m.settings && !api.apply(JSON.stringify(m.settings))) {
        return post({type: 'trace', error: `settings refused: ${JSON.stringify(m.settings)}`});
    }
    try {
        const wanted = new Set(m.framePasses || []);
        const digests = [];
        const frames = [];
        if (api.runBegin(typeof m.startMsOfDay === 'number' ? m.startMsOfDay : 0, m.drain ? 1 : 0)) {
            for (let goesOn = true; goesOn; ) {
                goesOn = api.runPass() === 1;
                const pass = api.runPasses();
                if (pass === digests.length) continue; // the call that found the run over
                digests.push(api.passDigest());
                if (wanted.has(pass)) {
                    api.frame();
                    frames.push({pass, digest: api.frameDigest()});
                }
            }
        }
        const out = JSON.parse(api.runEnd());
        if (!out || out.error) post({type: 'trace', error: out ? out.error : 'no run was made', digests, frames});
        else post({type: 'trace', digests, frames, result: out.result, chart: out.chart});
    } finally {
        restore();
        postState();
    }
}

self.onmessage = (e) => {
    const m = e.data || {};
    if (m.type === 'init') {
        if (api) return post({type: 'ready', state: state(), chart: api.chartIdle(), journalHeader: journalHeader()});
        init(m).catch(fail);
        return;
    }
    if (!api) {
        if (m.type === 'frame') post({type: 'frame'});
        return;
    }
    try {
        switch (m.type) {
        case 'step':
            if (!run) api.step(m.what, m.direction);
            return postState();
        case 'apply': {
            const taken = !run && api.apply(JSON.stringify(m.settings || {})) === 1;
            return post({type: 'state', state: state(), id: m.id, applied: taken});
        }
        case 'start':
            return startRun(m);
        case 'stop':
            return stopRun();
        case 'frame':
            return sendFrame();
        case 'zone': {
            const chart = api.labChart(m.zone | 0, JSON.stringify(m.texts || {}));
            return post({type: 'chart', id: m.id, zone: m.zone, chart: chart === 'null' ? null : chart});
        }
        case 'trace':
            return trace(m);
        case 'failAllocation':
            return api.failAllocation(m.nth | 0);
        default:
            return undefined;
        }
    } catch (error) {
        if (run) return abandonRun(error);
        fail(error);
    }
};
