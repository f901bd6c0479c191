// SPDX-License-Identifier: GPL-3.0-or-later
// The page's worker (web/site/kvarnel-worker.js) under node: the script runs
// in a context of its own that offers what a browser's worker scope offers
// it (self, postMessage, importScripts, timers), and the test speaks the
// page's side of the protocol.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import vm from 'node:vm';

import {MODEL_JS, framesInDesktop, runInSimulator, sceneRgba, wasmBytes} from './model.mjs';

const WORKER_JS = process.env.KVARNEL_WORKER_JS;
const DEADLINE_MS = 60000;

class FakeWorker {
    constructor() {
        this.inbox = [];
        this.waiting = [];
        const scope = {
            console,
            setTimeout,
            clearTimeout,
            performance,
            WebAssembly,
            TextDecoder,
            Date,
            location: {href: 'http://127.0.0.1/kvarnel-worker.js'},
            // A copy made in this realm, as a real worker's messages are.
            postMessage: (message, transfer) => this.received(structuredClone(message, {transfer})),
            importScripts: (url) => vm.runInContext(readFileSync(url, 'utf8'), context, {filename: url}),
        };
        scope.self = scope;
        const context = vm.createContext(scope);
        this.scope = scope;
        vm.runInContext(readFileSync(WORKER_JS, 'utf8'), context, {filename: WORKER_JS});
    }

    received(message) {
        const i = this.waiting.findIndex((w) => w.type === message.type);
        if (i >= 0) this.waiting.splice(i, 1)[0].resolve(message);
        else this.inbox.push(message);
    }

    send(message) {
        this.scope.self.onmessage({data: message});
    }

    /** The next message of `type` (one already here first), within the deadline. */
    next(type, deadlineMs = DEADLINE_MS) {
        const i = this.inbox.findIndex((m) => m.type === type);
        if (i >= 0) return Promise.resolve(this.inbox.splice(i, 1)[0]);
        return new Promise((resolve, reject) => {
            const entry = {type, resolve: (m) => (clearTimeout(timer), resolve(m))};
            const timer = setTimeout(() => {
                this.waiting.splice(this.waiting.indexOf(entry), 1);
                reject(new Error(`no "${type}" message within ${deadlineMs} ms; had ${JSON.stringify(this.inbox.map((m) => m.type))}`));
            }, deadlineMs);
            this.waiting.push(entry);
        });
    }

    /** Forgets the messages of `type` that came unasked. */
    drop(type) {
        this.inbox = this.inbox.filter((m) => m.type !== type);
    }
}

async function readyWorker() {
    const worker = new FakeWorker();
    const bytes = wasmBytes();
    const scene = sceneRgba();
    worker.send({type: 'init', moduleUrl: MODEL_JS, wasmBytes: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
        sceneRgba: scene.rgba.buffer, sceneWidth: scene.width, sceneHeight: scene.height});
    const ready = await worker.next('ready');
    return {worker, ready};
}

const NOON = 12 * 3600000;
const OIL = {liquid: 'oil', density: 1500, frequency: 40, diameterMm: 0.88, flow: 'ideal', drag: 'standard'};

test('ready with the start settings, steps them between runs, and frames the chamber', async () => {
    const {worker, ready} = await readyWorker();
    assert.deepEqual(
        {frequency: ready.state.frequency, density: ready.state.density, diameterMm: ready.state.diameterMm,
            liquid: ready.state.liquid, flowReading: ready.state.flowReading, running: ready.state.running},
        {frequency: 50, density: 1300, diameterMm: 1.12, liquid: 'water', flowReading: 540, running: false});

    worker.send({type: 'step', what: 0, direction: -1});
    assert.equal((await worker.next('state')).state.frequency, 45);
    worker.send({type: 'step', what: 0, direction: +1});
    worker.send({type: 'step', what: 0, direction: +1}); // at the limit
    worker.drop('state');
    worker.send({type: 'step', what: 2, direction: -1});
    const s = (await worker.next('state')).state;
    assert.equal(s.frequency, 50);
    assert.equal(s.diameterMm, 1.04);

    worker.send({type: 'frame'});
    const frame = await worker.next('frame');
    assert.equal(frame.width, 512);
    assert.equal(frame.height, 70);
    assert.equal(frame.pixels.byteLength, 512 * 70 * 4);
    const alpha = new Uint8Array(frame.pixels).filter((_, i) => i % 4 === 3);
    assert.ok(alpha.every((a) => a === 255), 'the frame is opaque');
});

test('trace: a whole run at once, as the simulator makes it and the desktop draws it, with the settings put back after', async () => {
    const {worker} = await readyWorker();
    const framePasses = [1, 2, 100, 1000, 1876, 2200];
    worker.send({type: 'trace', settings: OIL, startMsOfDay: NOON, drain: true, framePasses});
    const trace = await worker.next('trace');
    const native = runInSimulator(OIL, NOON, true);
    assert.deepEqual(trace.digests, native.digests);
    for (const [key, value] of Object.entries(native.json)) assert.deepEqual(trace.result[key], value, key);
    assert.ok(native.digests.length >= 2200, 'the drain reaches the last frame asked for');
    const desktop = framesInDesktop(OIL, NOON, true, framePasses);
    assert.deepEqual(trace.frames.map((f) => [f.pass, f.digest]), framePasses.map((pass) => [pass, desktop.get(pass)]));
    const after = (await worker.next('state')).state;
    assert.deepEqual([after.liquid, after.frequency, after.flow], ['water', 50, 'stand']);

    worker.send({type: 'trace', settings: {liquid: 'mercury'}, startMsOfDay: NOON});
    assert.match((await worker.next('trace')).error, /settings refused/);
});

test('a run keeps to the wall clock, refuses steps, drains, and stops with its result', async () => {
    const {worker} = await readyWorker();
    const passMs = 5; // at 50 Hz
    const t0 = performance.now();
    worker.send({type: 'start', startMsOfDay: NOON, drain: true});
    assert.equal((await worker.next('state')).state.running, true);

    worker.send({type: 'step', what: 0, direction: -1});
    assert.equal((await worker.next('state')).state.frequency, 50, 'no step during a run');

    // Pass i is made only once i × passMs have passed.
    let last = 0;
    for (let asked = 0; asked < 20; asked++) {
        worker.send({type: 'frame'});
        const frame = await worker.next('frame');
        const elapsed = performance.now() - t0;
        assert.ok(frame.pass <= elapsed / passMs + 1, `pass ${frame.pass} after ${elapsed.toFixed(1)} ms`);
        assert.ok(frame.pass >= last);
        last = frame.pass;
        await new Promise((resolve) => setTimeout(resolve, 20));
    }

    await worker.next('drain', 30000);
    const fed = performance.now() - t0;
    assert.ok(fed >= 1501 * passMs, `1501 passes fed in ${fed.toFixed(0)} ms`);
    worker.send({type: 'stop'});
    const ended = await worker.next('ended');
    assert.equal(ended.result.passes, 1501);
    assert.equal(ended.result.drain, true);
    assert.equal(ended.result.stopped, true);
    assert.equal(ended.result.start, '12:00:00.000');
    worker.drop('state');
    worker.send({type: 'step', what: 0, direction: -1});
    assert.equal((await worker.next('state')).state.frequency, 45, 'steps again after the run');
});

test('a failure inside a run ends it with an error and leaves the worker usable', async () => {
    const {worker} = await readyWorker();
    worker.send({type: 'failAllocation', nth: 7});
    worker.send({type: 'start', startMsOfDay: NOON});
    const error = await worker.next('error');
    assert.equal(error.run, true);
    assert.match(error.message, /alloc/);
    worker.drop('state');
    worker.send({type: 'step', what: 0, direction: -1});
    const state = (await worker.next('state')).state;
    assert.deepEqual([state.running, state.frequency], [false, 45], 'steps again: the run is over');
    worker.send({type: 'step', what: 0, direction: +1});

    worker.send({type: 'trace', startMsOfDay: NOON});
    const trace = await worker.next('trace');
    const native = runInSimulator({}, NOON, false);
    assert.deepEqual(trace.digests, native.digests, 'the next run is whole');
    assert.equal(trace.result.made, native.json.made);
});
