// SPDX-License-Identifier: GPL-3.0-or-later
// What the module's tests share: the module loaded under node, and the
// native simulator run for the same settings and start.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const MODEL_JS = process.env.KVARNEL_MODEL_JS;
export const SIM = process.env.KVARNEL_SIM;
if (!MODEL_JS || !SIM) throw new Error('KVARNEL_MODEL_JS and KVARNEL_SIM name the module and kvarnel-sim');

export const wasmBytes = () => readFileSync(MODEL_JS.replace(/\.js$/, '.wasm'));

/** The module with its functions bound; the glue is handed the wasm's bytes,
 *  so it never fetches. */
export async function loadModel() {
    const factory = createRequire(import.meta.url)(MODEL_JS);
    const m = await factory({wasmBinary: wasmBytes()});
    const f = (name, returns, args) => m.cwrap(name, returns, args);
    return {
        module: m,
        state: () => JSON.parse(f('kv_state', 'string', [])()),
        step: f('kv_step', 'number', ['number', 'number']),
        apply: (settings) => f('kv_apply', 'number', ['string'])(typeof settings === 'string' ? settings : JSON.stringify(settings)),
        runBegin: f('kv_run_begin', 'number', ['number', 'number']),
        runPass: f('kv_run_pass', 'number', []),
        runPasses: f('kv_run_passes', 'number', []),
        runStop: f('kv_run_stop', null, []),
        runEnd: () => JSON.parse(f('kv_run_end', 'string', [])()),
        passDigest: f('kv_pass_digest', 'string', []),
        failAllocation: f('kv_fail_allocation', null, ['number']),
    };
}

/** A whole run in the module: every pass's digest and kv_run_end's answer. */
export function runInModule(model, startMsOfDay, drain) {
    const digests = [];
    if (model.runBegin(startMsOfDay, drain ? 1 : 0) !== 1) throw new Error('the run did not begin');
    for (let goesOn = true; goesOn; ) {
        goesOn = model.runPass() === 1;
        if (model.runPasses() > digests.length) digests.push(model.passDigest());
    }
    return {digests, end: model.runEnd()};
}

/** HH:MM:SS.mmm of a millisecond of the day. */
export function timeText(ms) {
    const two = (n) => String(n).padStart(2, '0');
    return `${two(Math.floor(ms / 3600000))}:${two(Math.floor(ms / 60000) % 60)}:${two(Math.floor(ms / 1000) % 60)}.` +
        String(ms % 1000).padStart(3, '0');
}

/** The command-line options of kv_apply's settings, as kvarnel-sim names them. */
function settingsArgs(settings) {
    const options = {liquid: '--liquid', density: '--density', frequency: '--frequency', diameterMm: '--max-diameter',
        flow: '--flow', drag: '--drag'};
    const args = [];
    for (const [key, option] of Object.entries(options))
        if (settings[key] !== undefined) args.push(option, String(settings[key]));
    return args;
}

/** `kvarnel-sim run` for the same settings (kv_apply's keys) and start: its
 *  JSON and its per-pass digests, in pass order. */
export function runInSimulator(settings, startMsOfDay, drain) {
    const dir = mkdtempSync(join(tmpdir(), 'kvarnel-web-'));
    try {
        const file = join(dir, 'digests.txt');
        const args = ['run', '--start', timeText(startMsOfDay), '--json', '--pass-digests', file, ...settingsArgs(settings)];
        if (drain) args.push('--drain');
        const json = JSON.parse(execFileSync(SIM, args, {encoding: 'utf8'}));
        const digests = readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line, i) => {
            const [pass, digest] = line.split(' ');
            if (Number(pass) !== i + 1) throw new Error(`pass-digests line ${i + 1} reads ${line}`);
            return digest;
        });
        return {json, digests};
    } finally {
        rmSync(dir, {recursive: true, force: true});
    }
}

/** The demonstration chart the desktop lays out after the same run, as
 *  ChartGeometryJson (kvarnel-chart-reference). */
export function chartInDesktop(settings, startMsOfDay, drain) {
    const reference = process.env.KVARNEL_CHART_REFERENCE;
    if (!reference) throw new Error('KVARNEL_CHART_REFERENCE names kvarnel-chart-reference');
    const args = ['--start', timeText(startMsOfDay), ...settingsArgs(settings)];
    if (drain) args.push('--drain');
    const env = {...process.env, QT_QPA_PLATFORM: 'offscreen'};
    return JSON.parse(execFileSync(reference, args, {encoding: 'utf8', env, stdio: ['ignore', 'pipe', 'ignore']}));
}

/** The scene picture as the desktop loads it (the 799 x 300 part frames
 *  use of Brelt3a.bmp, 24-bit, rows bottom up), as RGBA bytes. */
export function sceneRgba() {
    const path = process.env.KVARNEL_SCENE_PICTURE;
    if (!path) throw new Error('KVARNEL_SCENE_PICTURE names the scene picture');
    const bmp = readFileSync(path);
    const offset = bmp.readUInt32LE(10);
    const fileWidth = bmp.readInt32LE(18);
    const fileHeight = bmp.readInt32LE(22);
    if (bmp.readUInt16LE(28) !== 24 || fileHeight <= 0) throw new Error(`${path} is not a bottom-up 24-bit picture`);
    const width = 799;
    const height = 300;
    const stride = Math.ceil((fileWidth * 3) / 4) * 4;
    const rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; y++) {
        const row = offset + (fileHeight - 1 - y) * stride;
        for (let x = 0; x < width; x++) {
            const at = row + 3 * x;
            rgba.set([bmp[at + 2], bmp[at + 1], bmp[at], 255], 4 * (y * width + x));
        }
    }
    return {rgba, width, height};
}

/** "pass digest" of the desktop's own frames after the passes asked for
 *  (kvarnel-frames-reference), by pass. */
export function framesInDesktop(settings, startMsOfDay, drain, passes) {
    const reference = process.env.KVARNEL_FRAMES_REFERENCE;
    if (!reference) throw new Error('KVARNEL_FRAMES_REFERENCE names kvarnel-frames-reference');
    const args = ['--start', timeText(startMsOfDay), '--passes', passes.join(','), '--scene', process.env.KVARNEL_SCENE_PICTURE,
        ...settingsArgs(settings)];
    if (drain) args.push('--drain');
    const out = execFileSync(reference, args, {encoding: 'utf8', env: {...process.env, QT_QPA_PLATFORM: 'offscreen'},
        stdio: ['ignore', 'pipe', 'ignore']});
    return new Map(out.split('\n').filter(Boolean).map((line) => line.split(' ')).map(([pass, digest]) => [Number(pass), digest]));
}
