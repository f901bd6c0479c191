// SPDX-License-Identifier: GPL-3.0-or-later
// The model's work per pass in WebAssembly under node, beside the native
// build's: runs bench/web_pass_bench (native) and then the same loops in the
// module through its C interface, as the page's worker calls it (one call a
// pass, the digest read back as a string, a whole frame composed and copied
// out of the module's memory). Prints "name value unit" lines.
//   node bench/web_pass_bench.mjs BUILD/web/module/kvarnel-model.js BUILD/bin/web_pass_bench [--runs N]
import {execFileSync} from 'node:child_process';
import {readFileSync, statSync} from 'node:fs';
import {createRequire} from 'node:module';
import {resolve} from 'node:path';
import {gzipSync} from 'node:zlib';

const [modelArg, nativeArg, runsFlag, runsValue] = process.argv.slice(2);
const runs = runsFlag === '--runs' ? Number(runsValue) : 20;
if (!modelArg || !nativeArg || !(runs >= 1)) {
    process.stderr.write('usage: node web_pass_bench.mjs MODEL_JS NATIVE_BENCH [--runs N]\n');
    process.exit(2);
}
const modelJs = resolve(modelArg);
const nativeBench = resolve(nativeArg);

const figure = (name, value, unit) => process.stdout.write(`${name} ${Number(value.toPrecision(4))} ${unit}\n`);
const median = (values) => {
    const v = [...values].sort((a, b) => a - b);
    return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

const native = {};
for (const line of execFileSync(nativeBench, ['--runs', String(runs)], {encoding: 'utf8'}).split('\n').filter(Boolean)) {
    const [name, value, unit] = line.split(' ');
    native[name] = Number(value);
    figure(name, Number(value), unit);
}

const wasmFile = modelJs.replace(/\.js$/, '.wasm');
const wasm = readFileSync(wasmFile);
const m = await createRequire(import.meta.url)(modelJs)({wasmBinary: wasm});
const runBegin = m.cwrap('kv_run_begin', 'number', ['number', 'number']);
const runPass = m.cwrap('kv_run_pass', 'number', []);
const runPasses = m.cwrap('kv_run_passes', 'number', []);
const runEnd = m.cwrap('kv_run_end', 'string', []);
const passDigest = m.cwrap('kv_pass_digest', 'string', []);
const sceneLoad = m.cwrap('kv_scene_load', 'number', ['number', 'number', 'number']);
const frame = m.cwrap('kv_frame', 'number', []);
const [sceneWidth, sceneHeight] = [799, 300];
const scene = m._malloc(sceneWidth * sceneHeight * 4);
for (let i = 0; i < sceneWidth * sceneHeight; i++) m.HEAPU8.set([0xd0, 0xb8, 0x8f, 0xff], scene + 4 * i);
if (!sceneLoad(scene, sceneWidth, sceneHeight)) throw new Error('the scene was refused');
m._free(scene);
const noon = 12 * 3600000;

const passUs = [];
const runMs = [];
const digestUs = [];
const frameUs = [];
const endMsList = [];
for (let r = 0; r < runs + 1; r++) {
    const t0 = performance.now();
    runBegin(noon, 0);
    while (runPass() === 1);
    const passes = runPasses();
    const ms = performance.now() - t0;
    // The end writes the tallies and lays out the chart as JSON for the
    // page, which the native run has no need of: timed on its own.
    const e0 = performance.now();
    runEnd();
    const endMs = performance.now() - e0;
    // The first run compiles the module's hot code: it is left out.
    if (r === 0) continue;
    runMs.push(ms);
    endMsList.push(endMs);
    passUs.push((ms * 1000) / passes);

    runBegin(noon, 0);
    for (let i = 0; i < 750 && runPass() === 1; i++);
    const d0 = performance.now();
    const digests = 1000;
    for (let i = 0; i < digests; i++) passDigest();
    digestUs.push(((performance.now() - d0) * 1000) / digests);
    const f0 = performance.now();
    const frames = 50;
    for (let i = 0; i < frames; i++) {
        const at = frame();
        m.HEAPU8.slice(at, at + 512 * 70 * 4);
    }
    frameUs.push(((performance.now() - f0) * 1000) / frames);
    runEnd();
}

figure('wasm_pass_us', median(passUs), 'us');
figure('wasm_run_ms', median(runMs), 'ms');
figure('wasm_end_json_ms', median(endMsList), 'ms');
figure('wasm_digest_us', median(digestUs), 'us');
figure('wasm_frame_us', median(frameUs), 'us');
figure('wasm_pass_over_native', median(passUs) / native.native_pass_us, 'x');
figure('wasm_frame_over_native', median(frameUs) / native.native_frame_us, 'x');
figure('wasm_bytes', wasm.length, 'bytes');
figure('wasm_gz_bytes', gzipSync(wasm, {level: 9}).length, 'bytes');
figure('glue_bytes', statSync(modelJs).size, 'bytes');
