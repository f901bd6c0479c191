// SPDX-License-Identifier: GPL-3.0-or-later
// One of the analysis's workers: a module of its own (the model's state is
// global, so two series cannot share one), set to the stand's settings,
// counting the runs of a grade-efficiency series that the page hands it in
// batches. The page sums the workers' tallies, which are whole counts, and
// one worker makes the table from the sum. Nothing here lets the page wait:
// a batch is a few hundred milliseconds at most, and the page cancels a
// series by terminating its workers.
'use strict';

/* global importScripts, KvarnelModel */

let api = null;
let instance = null;

function post(message) {
    self.postMessage(message);
}

function bind(m) {
    const f = (name, returns, args) => m.cwrap(name, returns, args);
    return {
        state: f('kv_state', 'string', []),
        apply: f('kv_apply', 'number', ['string']),
        tally: f('kv_analysis_tally', 'string', ['number', 'number', 'number', 'number']),
        report: f('kv_analysis_report', 'string', ['number', 'number', 'number', 'number', 'number']),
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
    api.state(); // the model as the stand's start-up leaves it
    const settings = m.settings || {};
    if (!api.apply(JSON.stringify(settings))) throw new Error(`settings refused: ${JSON.stringify(settings)}`);
    post({type: 'ready'});
}

function answer(out) {
    const value = JSON.parse(out);
    if (value && value.error) throw new Error(value.error);
    return value;
}

/** Summed tallies ([made, I, II, III, outlet] per Size) as the report takes them. */
function report(m) {
    const rows = m.tallies.length;
    const at = instance._malloc(Math.max(1, rows * 5 * 8));
    if (!at) throw new Error('no memory for the tallies');
    try {
        const cells = new Float64Array(instance.HEAPU8.buffer, at, rows * 5);
        m.tallies.forEach((row, s) => cells.set(row.slice(0, 5), s * 5));
        return answer(api.report(at, rows, m.runs, m.startMsOfDay, m.passMs));
    } finally {
        instance._free(at);
    }
}

self.onmessage = (e) => {
    const m = e.data || {};
    if (m.type === 'init') {
        init(m).catch((error) => post({type: 'error', message: String((error && error.message) || error)}));
        return;
    }
    try {
        if (!api) throw new Error('the model is not loaded');
        if (m.type === 'tally') {
            const out = answer(api.tally(m.startMsOfDay, m.passMs, m.first, m.count));
            post({type: 'tally', first: m.first, count: m.count, tallies: out.tallies});
        } else if (m.type === 'report') {
            post({type: 'report', ...report(m)});
        }
    } catch (error) {
        post({type: 'error', message: String((error && error.message) || error)});
    }
};
