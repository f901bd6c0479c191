// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's journal, links and chart page: a lab run's row is the
// desktop's row (kvarnel-lab-reference makes the same seeded run natively
// and writes it with the desktop's journal code), the journal outlives a
// reload, its CSV is the desktop's file byte for byte, clearing asks first,
// refused storage keeps the rows for the visit and says so; a link sets the
// stand or names what it cannot set; the chart's page is saved and printed.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {BIN, axeViolations, facts, key, launch, openStand, serve, until} from './support.mjs';

const REFERENCE = join(BIN, 'kvarnel-lab-reference');
// Screenshots to look at, when a folder is named for them.
const SHOTS = process.env.KVARNEL_SHOTS || '';

let browser;
let server;

before(async () => {
    browser = await launch('chrome');
    server = await serve();
});

after(async () => {
    await browser?.close();
    await server?.stop();
});

const OPTIONS = {liquid: '--liquid', density: '--density', frequency: '--frequency', diameterMm: '--max-diameter', flow: '--flow', drag: '--drag'};

/** The desktop's header and row for the run the page made. */
function reference(result, settings, when, lang) {
    const args = ['--start', result.start, '--when', when, '--lang', lang];
    for (const [name, option] of Object.entries(OPTIONS)) args.push(option, String(settings[name]));
    if (!result.drain) args.push('--no-drain');
    return execFileSync(REFERENCE, args, {encoding: 'utf8'});
}

async function freshContext() {
    return browser.createBrowserContext();
}

/** A whole lab run by the start key; the page's result and state. */
async function labRun(page, {stopEarly = false} = {}) {
    const before = await page.evaluate(() => window.kvarnelJournal.rows().length);
    await page.click(key('start'));
    await until(() => page.evaluate(() => window.kvarnelPage.running()), 'the run to begin', 5000);
    if (stopEarly) {
        await until(() => page.evaluate(() => (window.kvarnelPage.lastFrame() || {}).pass > 50 || !window.kvarnelPage.running()), 'a few passes', 10000);
        await page.click(key('stop'));
    }
    await until(async () => (await page.evaluate(() => window.kvarnelJournal.rows().length)) > before, 'the journal\'s row', 60000);
    return page.evaluate(() => ({result: window.kvarnelPage.result(), state: window.kvarnelPage.state(), rows: window.kvarnelJournal.rows()}));
}

async function openJournal(page) {
    await page.click('#lab-key');
    await until(() => page.evaluate(() => document.getElementById('lab-menu').open), 'the laboratory\'s menu', 3000);
    await page.click('#journal-key');
    await until(() => page.evaluate(() => document.getElementById('journal').open), 'the journal', 3000);
}

function tableOf(page) {
    return page.evaluate(() => {
        const table = document.getElementById('journal-table');
        return {
            caption: table.caption?.textContent,
            head: [...table.querySelectorAll('thead th')].map((th) => th.textContent),
            rows: [...table.querySelectorAll('tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
        };
    });
}

async function downloadsTo(page, dir) {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir, browserContextId: page.browserContext().id});
}

async function downloaded(dir, ending) {
    return until(() => {
        const name = readdirSync(dir).find((f) => f.endsWith(ending));
        return name && readFileSync(join(dir, name));
    }, `a downloaded ${ending}`, 10000);
}

describe('the journal', () => {
    it('holds the desktop\'s row of every lab run, outlives a reload, gives out the desktop\'s CSV and clears only when asked', async () => {
        const context = await freshContext();
        const dir = mkdtempSync(join(tmpdir(), 'kvarnel-journal-'));
        try {
            const page = await context.newPage();
            const {ready} = await openStand(page, server.url + '?lab');
            assert.deepEqual(ready, {ok: true});
            await page.evaluate(() => window.kvarnelJournal.loaded());
            assert.equal(await page.evaluate(() => window.kvarnelJournal.memoryOnly()), false);

            const run = await labRun(page);
            const row = run.rows.at(-1);
            assert.match(row.when, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
            const ru = reference(run.result, run.state, row.when, 'ru');
            const en = reference(run.result, run.state, row.when, 'en');
            const header = {ru: ru.slice(0, ru.indexOf('\r\n') + 2), en: en.slice(0, en.indexOf('\r\n') + 2)};
            assert.equal(header.ru + row.ru, ru, 'the Russian row is the desktop\'s');
            assert.equal(header.en + row.en, en, 'the English row is the desktop\'s');

            // Two stopped runs: rows with "stopped" set, in the order made.
            for (let i = 0; i < 2; i++) await labRun(page, {stopEarly: true});
            const rows = await page.evaluate(() => window.kvarnelJournal.rows());
            assert.equal(rows.length, 3);
            for (const r of rows.slice(1)) assert.equal(r.ru.split(',')[9], '1', 'a stopped run says so');

            await page.reload({waitUntil: 'load'});
            await page.evaluate(() => window.kvarnelPage.ready);
            await page.evaluate(() => window.kvarnelJournal.loaded());
            assert.deepEqual(await page.evaluate(() => window.kvarnelJournal.rows()), rows, 'the rows after a reload');

            await openJournal(page);
            const table = await tableOf(page);
            assert.equal(table.caption, facts.texts.ru.journalCaption);
            assert.equal(table.head.length, ru.split('\r\n')[0].match(/"[^"]*"/g).length);
            assert.equal(table.rows.length, 3);
            assert.equal(table.rows[0][0], row.when);
            assert.deepEqual(await axeViolations(page), [], 'axe on the journal');
            // Reachable by the keyboard: the table's scroller takes the focus.
            assert.equal(await page.evaluate(() => document.activeElement.id), 'journal-scroll');
            if (SHOTS) {
                mkdirSync(SHOTS, {recursive: true});
                await page.screenshot({path: join(SHOTS, 'journal.png')});
            }

            await downloadsTo(page, dir);
            await page.click('#journal-download');
            const csv = await downloaded(dir, '.csv');
            assert.equal(csv.toString('utf8'), header.ru + rows.map((r) => r.ru).join(''));
            assert.ok(csv.equals(Buffer.from(header.ru + rows.map((r) => r.ru).join(''), 'utf8')), 'byte for byte');

            // Clearing asks; "Cancel" keeps the rows, "Remove" clears them for good.
            for (const [answer, left] of [['#journal-confirm-no', 3], ['#journal-confirm-yes', 0]]) {
                await page.click('#journal-clear');
                await until(() => page.evaluate(() => document.getElementById('journal-confirm').open), 'the question', 3000);
                assert.equal(await page.evaluate(() => document.getElementById('journal-confirm-text').textContent), facts.texts.ru.journalClearAsk);
                assert.equal(await page.evaluate(() => window.kvarnelJournal.rows().length), 3, 'nothing cleared before the answer');
                await page.click(answer);
                await until(async () => (await page.evaluate(() => window.kvarnelJournal.rows().length)) === left, `${left} rows`, 3000);
            }
            await page.reload({waitUntil: 'load'});
            await page.evaluate(() => window.kvarnelPage.ready);
            await page.evaluate(() => window.kvarnelJournal.loaded());
            assert.equal(await page.evaluate(() => window.kvarnelJournal.rows().length), 0, 'cleared for good');
        } finally {
            await context.close();
            rmSync(dir, {recursive: true, force: true});
        }
    });

    it('outlives a restart of the browser', async () => {
        // A profile on the disk, as a student's browser keeps one; the same
        // server, so the same origin, before and after.
        const profile = mkdtempSync(join(tmpdir(), 'kvarnel-profile-'));
        const withProfile = () => launch('chrome', {extraArgs: ['--user-data-dir=' + profile]});
        try {
            let kept;
            const first = await withProfile();
            try {
                const page = await first.newPage();
                await openStand(page, server.url + '?lab');
                await page.evaluate(() => window.kvarnelJournal.loaded());
                assert.equal(await page.evaluate(() => window.kvarnelJournal.memoryOnly()), false);
                kept = (await labRun(page, {stopEarly: true})).rows;
                assert.ok(kept.length >= 1);
            } finally {
                await first.close();
            }
            const second = await withProfile();
            try {
                const page = await second.newPage();
                await openStand(page, server.url + '?lab');
                await page.evaluate(() => window.kvarnelJournal.loaded());
                const rows = await page.evaluate(() => window.kvarnelJournal.rows());
                assert.deepEqual(rows.map((r) => r.ru), kept.map((r) => r.ru));
            } finally {
                await second.close();
            }
        } finally {
            rmSync(profile, {recursive: true, force: true});
        }
    });

    it('where storage is refused, the stand runs, keeps rows for the visit and says so', async () => {
        const context = await freshContext();
        try {
            const page = await context.newPage();
            await page.evaluateOnNewDocument(() => {
                const refuse = () => {
                    throw new DOMException('The operation is insecure.', 'SecurityError');
                };
                if (window.indexedDB) Object.defineProperty(window.indexedDB, 'open', {value: refuse, configurable: true});
            });
            const {ready} = await openStand(page, server.url + '?lab');
            assert.deepEqual(ready, {ok: true});
            await page.evaluate(() => window.kvarnelJournal.loaded());
            await labRun(page, {stopEarly: true});
            assert.equal(await page.evaluate(() => window.kvarnelJournal.memoryOnly()), true);
            assert.equal(await page.evaluate(() => window.kvarnelJournal.rows().length), 1);
            assert.equal(await page.evaluate(() => document.getElementById('journal-menu-notice')?.textContent), facts.texts.ru.journalMemoryOnly, 'the menu says so');
            await openJournal(page);
            const notice = await page.evaluate(() => ({hidden: document.getElementById('journal-notice').hidden, text: document.getElementById('journal-notice').textContent}));
            assert.deepEqual(notice, {hidden: false, text: facts.texts.ru.journalMemoryOnly});
            assert.equal((await tableOf(page)).rows.length, 1);
        } finally {
            await context.close();
        }
    });
});

describe('a link to an experiment', () => {
    const limits = facts.limits;
    const startSettings = {
        liquid: limits.liquid.start, density: limits.density.start, frequency: limits.frequency.start,
        diameterMm: limits.diameter.start, flow: limits.flowModel.start, drag: limits.dragLaw.start,
    };
    const pick = (s) => ({liquid: s.liquid, density: s.density, frequency: s.frequency, diameterMm: s.diameterMm, flow: s.flow, drag: s.drag});

    it('with every setting sets them all, and a run at them is the desktop\'s; the copy key gives the same link back', async () => {
        const context = await freshContext();
        try {
            const page = await context.newPage();
            await openStand(page, server.url + '?lab&lang=en&liquid=oil&density=7850&frequency=10&diameter=0.80&flow=ideal&drag=standard');
            await until(async () => (await page.evaluate(() => window.kvarnelPage.state().liquid)) === 'oil', 'the link\'s settings', 5000);
            const state = await page.evaluate(() => window.kvarnelPage.state());
            assert.deepEqual(pick(state), {liquid: 'oil', density: 7850, frequency: 10, diameterMm: 0.8, flow: 'ideal', drag: 'standard'});
            assert.equal(await page.evaluate(() => window.kvarnelPage.language()), 'en');
            assert.equal(await page.evaluate(() => document.getElementById('box').open), false, 'nothing to report');
            // The readings show them.
            const heard = await page.evaluate(() => [...document.querySelectorAll('#parts .sr-only')].map((n) => n.textContent).join('\n'));
            assert.ok(heard.includes('7850') && heard.includes('10.0') && heard.includes('0.80'), heard);

            const run = await labRun(page);
            const row = run.rows.at(-1);
            const en = reference(run.result, run.state, row.when, 'en');
            assert.equal(en.slice(en.indexOf('\r\n') + 2), row.en);

            // The copy key: the clipboard refused in a headless page shows
            // the link to copy by hand; either way it is this experiment's.
            await page.click('#lab-key');
            await page.click('#link-key');
            await until(() => page.evaluate(() => document.getElementById('box').open || document.getElementById('link-box').open), 'the link\'s box', 5000);
            const link = await page.evaluate(() => window.kvarnelJournal.link());
            const shown = await page.evaluate(() => (document.getElementById('link-box').open ? document.getElementById('link-box-field').value : document.getElementById('box-text').textContent));
            assert.ok(shown.includes(link), shown);
            const params = new URL(link).searchParams;
            assert.deepEqual(Object.fromEntries(params), {lab: '', lang: 'en', liquid: 'oil', density: '7850', frequency: '10', diameter: '0.80', flow: 'ideal', drag: 'standard'});
        } finally {
            await context.close();
        }
    });

    it('with bad values names each and why, and keeps the start setting for it', async () => {
        const context = await freshContext();
        try {
            const page = await context.newPage();
            const bad = 'liquid=mercury&density=1275&frequency=90&diameter=abc&flow=ideal&lang=xx&drag=%3Cb%3Ex';
            await openStand(page, server.url + '?lab&' + bad);
            await until(() => page.evaluate(() => document.getElementById('box').open), 'the link\'s box', 5000);
            const said = await page.evaluate(() => ({text: document.getElementById('box-text').textContent, html: document.getElementById('box-text').innerHTML}));
            const ru = facts.texts.ru;
            const fill = (f, ...v) => f.replace(/%(\d)/g, (m, i) => v[i - 1]);
            for (const line of [
                ru.linkBad,
                fill(ru.linkUnknown, 'liquid', 'mercury', 'water, oil, glycerin'),
                fill(ru.linkOffStep, 'density', '1275', '50', '0'),
                fill(ru.linkOutOfRange, 'frequency', '90', '10,0', '50,0'),
                fill(ru.linkNotNumber, 'diameter', 'abc'),
                fill(ru.linkUnknown, 'lang', 'xx', 'ru, en'),
                fill(ru.linkUnknown, 'drag', '<b>x', 'stand, standard'),
            ])
                assert.ok(said.text.includes(line), `"${line}" in\n${said.text}`);
            assert.ok(!said.html.includes('<b>'), 'the link\'s text is never markup');
            // The good one is applied, the others stay as they were.
            const state = await page.evaluate(() => window.kvarnelPage.state());
            assert.deepEqual(pick(state), {...startSettings, flow: 'ideal'});
        } finally {
            await context.close();
        }
    });
});

describe('the chart\'s page', () => {
    it('is saved as a PNG with the chart at twice its size and its caption, and printed on one page', async () => {
        const context = await freshContext();
        const dir = mkdtempSync(join(tmpdir(), 'kvarnel-chart-'));
        try {
            const page = await context.newPage();
            // The stand at twice its size: the chart's canvas holds the
            // chart at twice its size, pixel for pixel what the page should.
            await openStand(page, server.url + '?lab', {width: 1600, height: 1200});
            assert.equal(await page.evaluate(() => document.getElementById('chart-save-key').disabled), true, 'nothing to save before a run');
            const run = await labRun(page, {stopEarly: true});
            const chart = await page.evaluate(() => {
                const c = document.querySelector('.chart canvas');
                return {width: c.width, height: c.height, geometry: window.kvarnelPage.chartGeometry()};
            });
            assert.deepEqual([chart.width, chart.height], [chart.geometry.width * 2, chart.geometry.height * 2]);

            await downloadsTo(page, dir);
            await page.click('#lab-key');
            await page.click('#chart-save-key');
            const png = await downloaded(dir, '.png');
            assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR');
            const size = [png.readUInt32BE(16), png.readUInt32BE(20)];
            const name = readdirSync(dir).find((f) => f.endsWith('.png'));
            assert.equal(name, `kvarnel-${run.rows[0].when.slice(0, 10)}-${run.rows[0].when.slice(11).replace(/:/g, '')}.png`);

            // The saved picture decoded by the browser: its chart is the
            // canvas's, and the caption lies under it.
            const check = await page.evaluate(async (b64) => {
                const image = new Image();
                image.src = 'data:image/png;base64,' + b64;
                await image.decode();
                const page = window.kvarnelJournal.chartPage();
                const c = document.createElement('canvas');
                c.width = image.naturalWidth;
                c.height = image.naturalHeight;
                const ctx = c.getContext('2d');
                ctx.drawImage(image, 0, 0);
                const [x, y] = page.chartAt;
                const [w, h] = page.chartSize;
                const got = ctx.getImageData(x, y, w, h).data;
                const canvas = document.querySelector('.chart canvas');
                const flat = document.createElement('canvas');
                flat.width = w;
                flat.height = h;
                const f = flat.getContext('2d');
                f.fillStyle = '#fff';
                f.fillRect(0, 0, w, h);
                f.drawImage(canvas, 0, 0);
                const want = f.getImageData(0, 0, w, h).data;
                let differ = 0;
                for (let i = 0; i < want.length; i++) if (Math.abs(want[i] - got[i]) > 1) differ++;
                const below = ctx.getImageData(0, y + h + 12, c.width, c.height - (y + h + 12)).data;
                let ink = 0;
                for (let i = 0; i < below.length; i += 4) if (below[i] < 128) ink++;
                return {width: image.naturalWidth, height: image.naturalHeight, differ, ink, lines: page.lines};
            }, png.toString('base64'));
            assert.deepEqual([check.width, check.height], size);
            assert.equal(check.differ, 0, 'the chart\'s pixels at twice its size');
            assert.ok(check.ink > 500, 'the caption is written under the chart');
            const ru = facts.texts.ru;
            assert.equal(check.lines.length, 6);
            assert.equal(check.lines[0], ru.chartPageZone.replace('%1', ru.zoneCaption1));
            assert.ok(check.lines[5].startsWith(ru.chartPageStopped.split('%1')[0]), check.lines[5]);
            assert.ok(check.lines[5].endsWith(String(run.result.passes)), check.lines[5]);

            // Printing shows the chart's page alone, on one page.
            await page.evaluate(() => (window.print = () => {}));
            await page.click('#lab-key');
            await page.click('#chart-print-key');
            await until(() => page.evaluate(() => document.getElementById('print-page-image').naturalWidth > 0 && !document.getElementById('print-page').hidden), 'the print page', 5000);
            const pdf = Buffer.from(await page.pdf({format: 'A4'}));
            const pages = pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || [];
            assert.equal(pages.length, 1);
        } finally {
            await context.close();
            rmSync(dir, {recursive: true, force: true});
        }
    });
});
