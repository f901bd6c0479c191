// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's analysis: its CSV is `kvarnel-sim efficiency --csv`'s byte
// for byte at the stand's settings, however many workers share the runs; the
// download is that CSV; the progress bar moves, the cancel key ends the
// workers and leaves the view usable; the view is reached and driven by the
// keyboard alone; axe-core finds nothing serious with the plot shown.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {BIN, axeViolations, facts, launch, openStand, serve, until} from './support.mjs';

const SIM = join(BIN, 'kvarnel-sim');
const H = 3600000;
const M = 60000;
const OPTIONS = {liquid: '--liquid', density: '--density', frequency: '--frequency', diameterMm: '--max-diameter', flow: '--flow', drag: '--drag'};
const ru = facts.texts.ru;

function timeText(ms) {
    const two = (n) => String(n).padStart(2, '0');
    return `${two(Math.floor(ms / H))}:${two(Math.floor(ms / M) % 60)}:${two(Math.floor(ms / 1000) % 60)}.${String(ms % 1000).padStart(3, '0')}`;
}

function simulatorCsv(runs, start, state) {
    const args = ['efficiency', '--csv', '--runs', String(runs), '--start', timeText(start)];
    for (const [name, option] of Object.entries(OPTIONS)) args.push(option, String(state[name]));
    return execFileSync(SIM, args, {encoding: 'utf8'});
}

let server;
let browser;
let page;
let downloads;

before(async () => {
    server = await serve();
    browser = await launch('chrome');
    page = await browser.newPage();
    downloads = mkdtempSync(join(tmpdir(), 'kvarnel-analysis-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await openStand(page, server.url + '?lab');
});

after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    if (downloads) rmSync(downloads, {recursive: true, force: true});
});

const viewState = () =>
    page.evaluate(() => ({
        open: document.getElementById('analysis').open,
        status: document.getElementById('analysis-status').textContent,
        progress: Number(document.getElementById('analysis-progress').value),
        start: !document.getElementById('analysis-go').disabled,
        cancel: !document.getElementById('analysis-cancel').disabled,
        download: !document.getElementById('analysis-download').disabled,
        plot: !document.getElementById('analysis-plot').hidden,
        focus: document.activeElement && document.activeElement.id,
    }));

async function press(key, times = 1) {
    for (let i = 0; i < times; i++) await page.keyboard.press(key);
}

/** Tabs on until the element `id` has the focus. */
async function tabTo(id, limit = 20) {
    for (let i = 0; i < limit; i++) {
        if ((await page.evaluate(() => document.activeElement && document.activeElement.id)) === id) return;
        await press('Tab');
    }
    throw new Error(`the keyboard did not reach #${id}`);
}

describe('the analysis against kvarnel-sim efficiency', () => {
    it('writes the simulator\'s CSV at other settings with one worker and with three', async () => {
        const settings = {liquid: 'oil', density: 7850, frequency: 35, diameterMm: 0.96, flow: 'ideal', drag: 'standard'};
        assert.equal(await page.evaluate((s) => window.kvarnelPage.apply(s), settings), true);
        const state = await page.evaluate(() => window.kvarnelPage.state());
        const start = 23 * H + 59 * M + 58765; // runs cross midnight
        const native = simulatorCsv(24, start, state);
        for (const workers of [1, 3]) {
            const web = await page.evaluate((workers, start) => window.kvarnelPage.analysis.run({runs: 24, workers, startMsOfDay: start}), workers, start);
            assert.equal(web.csv, native, `${workers} worker(s)`);
        }
    });

    it('downloads that CSV as kvarnel-efficiency.csv', async () => {
        const state = await page.evaluate(() => window.kvarnelPage.state());
        const start = 7 * H + 1234;
        await page.evaluate((start) => window.kvarnelPage.analysis.run({runs: 10, workers: 2, startMsOfDay: start}), start);
        await page.evaluate(() => window.kvarnelPage.analysis.open());
        await page.click('#analysis-download');
        const file = join(downloads, 'kvarnel-efficiency.csv');
        await until(() => existsSync(file) && readFileSync(file, 'utf8').endsWith('\n'), 'the download', 10000);
        assert.equal(readFileSync(file, 'utf8'), simulatorCsv(10, start, state));
        await page.evaluate(() => document.getElementById('analysis').close());
    });
});

describe('the analysis view', () => {
    it('is reached, filled in and run by the keyboard alone, and explains a bad value', async () => {
        await page.evaluate(() => window.kvarnelPage.apply({liquid: 'water', density: 2650, frequency: 50}));
        await page.evaluate(() => document.activeElement && document.activeElement.blur());
        await tabTo('lab-key', 80);
        await press('Enter');
        await until(() => page.evaluate(() => document.getElementById('lab-menu').open), 'the laboratory\'s menu', 3000);
        await tabTo('analysis-key');
        await press('Enter');
        await until(async () => (await viewState()).open, 'the analysis view', 3000);
        assert.equal((await viewState()).focus, 'analysis-runs');
        assert.equal(await page.evaluate(() => document.getElementById('analysis-title').textContent), ru.analysisTitle);

        // Out of the range: said, and the focus stays on the field.
        await page.keyboard.down('Control');
        await press('a');
        await page.keyboard.up('Control');
        await page.keyboard.type('9');
        await press('Enter');
        const refused = await page.evaluate(() => {
            const input = document.getElementById('analysis-runs');
            const error = document.getElementById('analysis-runs-error');
            return {invalid: input.getAttribute('aria-invalid'), error: error.hidden ? '' : error.textContent, focus: document.activeElement.id};
        });
        assert.deepEqual(refused, {invalid: 'true', error: ru.analysisRunsBad, focus: 'analysis-runs'});
        assert.ok(!(await viewState()).cancel, 'no series began');

        await press('Backspace');
        await page.keyboard.type('12');
        await tabTo('analysis-start');
        await page.keyboard.down('Control');
        await press('a');
        await page.keyboard.up('Control');
        await page.keyboard.type('25:00:00.000');
        await press('Enter');
        assert.equal(await page.evaluate(() => document.getElementById('analysis-start-error').textContent), ru.analysisStartBad);
        assert.equal((await viewState()).focus, 'analysis-start');
        await page.keyboard.down('Control');
        await press('a');
        await page.keyboard.up('Control');
        await page.keyboard.type('12:00:00.000');
        await press('Enter');
        await until(async () => (await viewState()).download, 'the result', 60000);
        const done = await viewState();
        const said = ru.analysisDone.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace('%1', '12').replace('%2', '[0-9]+,[0-9]');
        assert.match(done.status, new RegExp(`^${said}$`));
        assert.ok(done.plot, 'the plot is shown');
        assert.equal(done.focus, 'analysis-download', 'the focus moves on to the result\'s download');
        const rows = await page.evaluate(() => document.querySelectorAll('#analysis-table tbody tr').length);
        const csv = await page.evaluate(() => window.kvarnelPage.analysis.csv());
        assert.equal(rows, csv.trim().split('\n').length - 1, 'a table row per Size of the CSV');
        assert.equal(csv, simulatorCsv(12, 12 * H, await page.evaluate(() => window.kvarnelPage.state())));

        await press('Escape');
        await until(async () => !(await viewState()).open, 'the view to close', 3000);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'lab-key', 'the focus goes back');
    });

    it('has no serious or critical axe-core finding with the plot shown', async () => {
        await page.evaluate(() => window.kvarnelPage.analysis.open());
        assert.ok((await viewState()).plot);
        assert.deepEqual(await axeViolations(page), []);
    });

    it('shows its progress, and its cancel key ends the workers and leaves the view usable', async () => {
        const workersBefore = page.workers().length;
        await page.evaluate(() => {
            window.kvarnelPage.analysis.open();
            document.getElementById('analysis-runs').value = '10000';
            document.getElementById('analysis-go').click();
        });
        await until(async () => (await viewState()).progress > 0, 'the progress bar to move', 30000);
        const first = (await viewState()).progress;
        await until(async () => (await viewState()).progress > first, 'the progress bar to move on', 30000);
        const bar = await page.evaluate(() => {
            const p = document.getElementById('analysis-progress');
            return {name: p.getAttribute('aria-labelledby') && document.getElementById(p.getAttribute('aria-labelledby')).textContent, text: p.getAttribute('aria-valuetext'), max: p.max};
        });
        assert.equal(bar.name, ru.analysisProgress);
        assert.equal(bar.max, 10000);
        assert.match(bar.text, /^\d+ из 10000 опытов$/);
        assert.ok(page.workers().length > workersBefore, 'the analysis has workers');

        assert.equal((await viewState()).focus, 'analysis-cancel');
        await press('Enter');
        await until(async () => (await viewState()).status === ru.analysisCancelled, 'the view to say it was cancelled', 5000);
        await until(() => page.workers().length === workersBefore, 'the analysis\'s workers to end', 10000);
        const cancelled = await viewState();
        assert.ok(cancelled.open && cancelled.start && !cancelled.cancel, 'the view is open, ready for another series');
        assert.ok(cancelled.progress < 10000);

        await page.evaluate(() => {
            document.getElementById('analysis-runs').value = '10';
            document.getElementById('analysis-go').click();
        });
        await until(async () => (await viewState()).download, 'another series to end', 60000);
        assert.equal((await viewState()).progress, 10);
    });
});
