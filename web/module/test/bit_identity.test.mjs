// SPDX-License-Identifier: GPL-3.0-or-later
// The WebAssembly module makes the native simulator's runs: after every
// pass the same particles at the same positions to the bit, and at the end
// the same tallies under the same names, and the chart the desktop lays out.
// One module makes all the runs one after another, as a page does.
import assert from 'node:assert/strict';
import {before, test} from 'node:test';

import {chartInDesktop, loadModel, runInModule, runInSimulator, timeText} from './model.mjs';

const H = 3600000;
const M = 60000;

// Every liquid, both flows and drag laws, the pump's whole range, light and
// heavy particles, small and large, fed only or drained; starts across the
// day, one that wraps past midnight within the run.
const CASES = [
    {settings: {liquid: 'water', density: 1300, frequency: 50, diameterMm: 1.12, flow: 'stand', drag: 'stand'}, start: 12 * H},
    {settings: {liquid: 'water', density: 2650, frequency: 30, diameterMm: 1.12, flow: 'ideal', drag: 'standard'}, start: 0},
    {settings: {liquid: 'water', density: 1050, frequency: 15, diameterMm: 0.24, flow: 'stand', drag: 'standard'}, start: 3 * H + 500},
    {settings: {liquid: 'water', density: 7850, frequency: 25, diameterMm: 0.64, flow: 'ideal', drag: 'stand'}, start: 21 * H + 7 * M + 33, drain: true},
    {settings: {liquid: 'oil', density: 950, frequency: 50, diameterMm: 1.12, flow: 'stand', drag: 'standard'}, start: 24 * H - 1},
    {settings: {liquid: 'oil', density: 7850, frequency: 10, diameterMm: 0.96, flow: 'ideal', drag: 'stand'}, start: 6 * H + 30 * M + 15250, drain: true},
    {settings: {liquid: 'oil', density: 3000, frequency: 40, diameterMm: 0.8, flow: 'stand', drag: 'stand'}, start: 24 * H - 4000},
    {settings: {liquid: 'glycerin', density: 1350, frequency: 20, diameterMm: 1.12, flow: 'stand', drag: 'stand'}, start: 18 * H + 45 * M + 123, drain: true},
    {settings: {liquid: 'glycerin', density: 5000, frequency: 45, diameterMm: 1.12, flow: 'ideal', drag: 'standard'}, start: 9 * H + 9 * M + 9009},
    {settings: {liquid: 'glycerin', density: 7850, frequency: 35, diameterMm: 0.4, flow: 'stand', drag: 'standard'}, start: 15 * H},
];

let model;
before(async () => {
    model = await loadModel();
});

for (const c of CASES) {
    const name = `${Object.values(c.settings).join(' ')} from ${timeText(c.start)}${c.drain ? ', drained' : ''}`;
    test(name, () => {
        assert.equal(model.apply(c.settings), 1, 'the module takes the settings');
        const web = runInModule(model, c.start, c.drain);
        const native = runInSimulator(c.settings, c.start, c.drain);

        assert.ok(native.digests.length > 0);
        assert.equal(web.digests.length, native.digests.length, 'passes made');
        const first = web.digests.findIndex((d, i) => d !== native.digests[i]);
        assert.equal(first, -1, `the particles part at pass ${first + 1}`);

        assert.ok(web.end && web.end.result, JSON.stringify(web.end));
        for (const [key, value] of Object.entries(native.json))
            assert.deepEqual(web.end.result[key], value, `tally ${key}`);
        assert.equal(web.end.result.stopped, false);

        assert.deepEqual(web.end.chart, chartInDesktop(c.settings, c.start, c.drain), 'the chart');
    });
}

test('a start is read as the simulator reads it: whole milliseconds, wrapped into the day', () => {
    const settings = CASES[0].settings;
    assert.equal(model.apply(settings), 1);
    const native = runInSimulator(settings, 5 * H + 1, false);
    for (const start of [5 * H + 1.75, 5 * H + 1 + 24 * H, 5 * H + 1 - 24 * H]) {
        const web = runInModule(model, start, false);
        assert.equal(web.end.result.start, '05:00:00.001', `start ${start}`);
        assert.deepEqual(web.digests, native.digests, `start ${start}`);
    }
});
