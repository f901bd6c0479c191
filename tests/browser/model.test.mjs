// SPDX-License-Identifier: GPL-3.0-or-later
// The page's model is the desktop's to the bit: runs made through the
// page's trace hook, in the browser's worker, against the native programs.
// Every pass's particle digest and the tallies against `kvarnel-sim run`;
// chamber frames against `kvarnel-frames-reference`, the desktop's own
// composition.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {BIN, launch, openStand, serve} from './support.mjs';

const SIM = join(BIN, 'kvarnel-sim');
const FRAMES = join(BIN, 'kvarnel-frames-reference');
const H = 3600000;
const M = 60000;

const OPTIONS = {liquid: '--liquid', density: '--density', frequency: '--frequency', diameterMm: '--max-diameter', flow: '--flow', drag: '--drag'};

function timeText(ms) {
    const two = (n) => String(n).padStart(2, '0');
    return `${two(Math.floor(ms / H))}:${two(Math.floor(ms / M) % 60)}:${two(Math.floor(ms / 1000) % 60)}.${String(ms % 1000).padStart(3, '0')}`;
}

function settingArgs(settings) {
    const args = [];
    for (const [name, option] of Object.entries(OPTIONS)) if (settings[name] !== undefined) args.push(option, String(settings[name]));
    return args;
}

/** `kvarnel-sim run`: its JSON and its digest after every pass. */
function simulate(settings, start, drain) {
    const dir = mkdtempSync(join(tmpdir(), 'kvarnel-page-'));
    try {
        const file = join(dir, 'digests.txt');
        const args = ['run', '--start', timeText(start), '--json', '--pass-digests', file, ...settingArgs(settings)];
        if (drain) args.push('--drain');
        const json = JSON.parse(execFileSync(SIM, args, {encoding: 'utf8'}));
        const digests = readFileSync(file, 'utf8')
            .split('\n')
            .filter(Boolean)
            .map((line) => line.split(' ')[1]);
        return {json, digests};
    } finally {
        rmSync(dir, {recursive: true, force: true});
    }
}

/** `kvarnel-frames-reference`: pass -> the chamber window's digest. */
function referenceFrames(settings, start, passes) {
    const out = execFileSync(FRAMES, ['--start', timeText(start), '--passes', passes.join(','), ...settingArgs(settings)], {encoding: 'utf8'});
    return Object.fromEntries(
        out
            .split('\n')
            .filter(Boolean)
            .map((line) => line.split(' '))
            .map(([pass, digest]) => [pass, digest])
    );
}

// The start settings and three others across liquids, laws and the pump's
// range; one drained, one across midnight.
const CASES = [
    {settings: {liquid: 'water', density: 1300, frequency: 50, diameterMm: 1.12, flow: 'stand', drag: 'stand'}, start: 12 * H + 34 * M + 56789},
    {settings: {liquid: 'oil', density: 7850, frequency: 10, diameterMm: 0.96, flow: 'ideal', drag: 'stand'}, start: 6 * H + 15250, drain: true},
    {settings: {liquid: 'glycerin', density: 1350, frequency: 20, diameterMm: 1.12, flow: 'stand', drag: 'standard'}, start: 24 * H - 1500},
    {settings: {liquid: 'water', density: 2650, frequency: 35, diameterMm: 0.4, flow: 'ideal', drag: 'standard'}, start: 0},
];

let browser;
let server;
let page;

before(async () => {
    server = await serve();
    browser = await launch('chrome');
    page = await browser.newPage();
    const {ready} = await openStand(page, server.url);
    assert.deepEqual(ready, {ok: true});
});

after(async () => {
    await browser?.close();
    await server?.stop();
});

describe('runs through the page against kvarnel-sim', () => {
    for (const c of CASES) {
        const name = `${Object.values(c.settings).join(' ')} from ${timeText(c.start)}${c.drain ? ', drained' : ''}`;
        it(name, async () => {
            const web = await page.evaluate((c) => window.kvarnelPage.trace(c.settings, c.start, {drain: !!c.drain}), c);
            const native = simulate(c.settings, c.start, c.drain);
            assert.ok(native.digests.length > 1000);
            assert.equal(web.digests.length, native.digests.length, 'passes made');
            const first = web.digests.findIndex((d, i) => d !== native.digests[i]);
            assert.equal(first, -1, `the particles part at pass ${first + 1}`);
            for (const [tally, value] of Object.entries(native.json)) assert.deepEqual(web.result[tally], value, `tally ${tally}`);
        });
    }

    it('leaves the stand\'s own settings as they were', async () => {
        const state = await page.evaluate(() => window.kvarnelPage.state());
        const facts = await page.evaluate(() => window.kvarnelPage.facts());
        assert.equal(state.frequency, facts.limits.frequency.start);
        assert.equal(state.density, facts.limits.density.start);
    });
});

describe('chamber frames through the page against the desktop\'s composition', () => {
    const passes = [1, 2, 11, 100, 500, 1000, 1501];
    for (const c of [CASES[0], CASES[2]]) {
        it(`${c.settings.liquid} at ${c.settings.frequency} Hz from ${timeText(c.start)}`, async (t) => {
            if (!existsSync(FRAMES)) {
                t.skip(`no ${FRAMES}: build the kvarnel_frames_reference target`);
                return;
            }
            const web = await page.evaluate((c, passes) => window.kvarnelPage.trace(c.settings, c.start, {framePasses: passes}), c, passes);
            const reference = referenceFrames(c.settings, c.start, passes);
            const got = Object.fromEntries(web.frames.map((f) => [String(f.pass), f.digest]));
            assert.deepEqual(got, reference);
        });
    }
});
