// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory in Chromium (?lab): the stand shows the readings of the
// settings as the desktop's laboratory paints them, its keys work by mouse,
// keyboard and touch, its runs drain the chamber and end as kvarnel-sim's
// runs of the same start end, the monitor charts each zone with the
// desktop's notes, and axe-core finds nothing serious.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {BIN, axeViolations, facts, key, launch, openStand, serve, until} from './support.mjs';

const SIM = join(BIN, 'kvarnel-sim');
const SHOTS = process.env.KVARNEL_SHOTS || '';

const LAB_KEYS = ['liquidNext', 'liquidWater', 'liquidOil', 'liquidGlycerin', 'flowSwitch', 'dragSwitch'];
const labControl = (action) => facts.labControls.find((c) => c.action === action);

let browser;
let server;

before(async () => {
    server = await serve();
    browser = await launch('chrome');
});

after(async () => {
    await browser?.close();
    await server?.stop();
});

async function labPage({language = 'ru', width = 800, height = 600, deviceScaleFactor = 1, touch = false} = {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    let ready;
    if (touch) {
        // A phone: its viewport is set before the page loads, as a change
        // of isMobile or hasTouch reloads it.
        await page.setViewport({width, height, deviceScaleFactor, isMobile: true, hasTouch: true});
        await page.evaluateOnNewDocument((language) => localStorage.setItem('kvarnel.language', language), language);
        await page.goto(server.url + '?lab', {waitUntil: 'load'});
        await page.evaluate(() => window.kvarnelPage.painted);
        ready = await page.evaluate(() => window.kvarnelPage.ready);
    } else {
        ready = (await openStand(page, server.url + '?lab', {language, width, height, deviceScaleFactor})).ready;
    }
    assert.deepEqual(ready, {ok: true});
    assert.equal(await page.evaluate(() => window.kvarnelPage.lab()), true);
    return {page, context, errors};
}

const state = (page) => page.evaluate(() => window.kvarnelPage.state());
const text = (page, k) => page.evaluate((k) => window.kvarnelPage.text(k), k);

/** Waits for the state to have `wanted`'s values. */
async function stateIs(page, wanted, what) {
    return until(
        async () => {
            const st = await state(page);
            return st && Object.entries(wanted).every(([k, v]) => st[k] === v) ? st : null;
        },
        what || JSON.stringify(wanted)
    );
}

/** Pixels of each readings part on the stand canvas (drawn 1:1) that differ
 *  from the sheet's picture for the value the test expects there. */
function partsMismatch(page, expected) {
    return page.evaluate(async (expected) => {
        const f = window.kvarnelPage.facts();
        const atlas = f.labReadings;
        const image = new Image();
        image.src = atlas.pictures[window.kvarnelPage.language()];
        await image.decode();
        const sheet = document.createElement('canvas');
        sheet.width = image.naturalWidth;
        sheet.height = image.naturalHeight;
        sheet.getContext('2d').drawImage(image, 0, 0);
        const stand = document.getElementById('stand').getContext('2d');
        const out = {};
        for (const part of atlas.parts) {
            const value = expected[part.part];
            const i = part.values.findIndex((v) => (typeof v === 'number' ? Math.abs(v - value) < 1e-9 : v === value));
            if (i < 0) {
                out[part.part] = 'no picture for ' + value;
                continue;
            }
            const [x, y, w, h] = part.rect;
            const want = sheet.getContext('2d').getImageData(part.sheetX, i * h, w, h).data;
            const got = stand.getImageData(x, y, w, h).data;
            let differing = 0;
            for (let p = 0; p < want.length; p += 4)
                if (want[p] !== got[p] || want[p + 1] !== got[p + 1] || want[p + 2] !== got[p + 2]) differing += 1;
            out[part.part] = differing;
        }
        return out;
    }, expected);
}

const noMismatch = (parts) => Object.fromEntries(Object.keys(parts).map((k) => [k, 0]));

async function centreOf(page, action) {
    const box = await (await page.$(key(action))).boundingBox();
    return {x: box.x + box.width / 2, y: box.y + box.height / 2};
}

describe('the laboratory stand between runs', () => {
    it('paints the readings of every setting from the sheets, and says each change', async () => {
        const {page, context, errors} = await labPage();
        const start = await state(page);
        const shown = (st) => ({
            selector: st.liquid,
            frequency: st.frequency,
            rotameter: st.frequency,
            density: st.density,
            diameter: st.diameterMm,
            switches: `${st.flow}/${st.drag}`,
        });
        const first = await partsMismatch(page, shown(start));
        assert.deepEqual(first, noMismatch(first), 'at start');

        await page.click(key('liquidOil'));
        let st = await stateIs(page, {liquid: 'oil'});
        await page.click(key('pumpDown'));
        st = await stateIs(page, {frequency: start.frequency - facts.limits.frequency.step});
        await page.click(key('flowSwitch'));
        st = await stateIs(page, {flow: 'ideal'});
        await page.click(key('dragSwitch'));
        st = await stateIs(page, {drag: 'standard'});
        await page.click(key('diameterDown'));
        st = await until(async () => ((await state(page)).diameterMm < start.diameterMm ? state(page) : null), 'a smaller diameter');
        const changed = await partsMismatch(page, shown(st));
        assert.deepEqual(changed, noMismatch(changed), 'after changes');
        // In English, from the English sheet.
        await page.click('#language-key');
        await until(() => page.evaluate(() => window.kvarnelPage.language() === 'en'), 'English');
        await until(async () => {
            const english = await partsMismatch(page, shown(st));
            return Object.values(english).every((n) => n === 0);
        }, 'the English readings');
        await page.click('#language-key');
        await until(() => page.evaluate(() => window.kvarnelPage.language() === 'ru'), 'Russian again');

        // The live region says the last change as the reading's name says it.
        const said = await page.$eval('#lab-said', (n) => [n.textContent, n.getAttribute('aria-live')]);
        assert.equal(said[1], 'polite');
        const diameterName = await page.$eval('[data-action="diameterReading"] .sr-only', (n) => n.textContent);
        assert.equal(said[0], diameterName);
        assert.match(diameterName, new RegExp(String(st.diameterMm).replace('.', ',')));

        // The knob goes round the liquids; a liquid's name chooses it.
        for (const [action, liquid] of [['liquidNext', 'glycerin'], ['liquidNext', 'water'], ['liquidGlycerin', 'glycerin']]) {
            await page.click(key(action));
            await stateIs(page, {liquid}, `${action} to ${liquid}`);
        }
        assert.deepEqual(errors, []);
        await context.close();
    });

    it('reaches every laboratory key by Tab in the desktop order and presses it from the keyboard', async () => {
        const {page, context} = await labPage();
        const order = facts.labControls.filter((c) => LAB_KEYS.includes(c.action) && c.tabStop !== false).map((c) => c.action);
        assert.equal(order.length, LAB_KEYS.length, 'every laboratory key takes the focus');
        const reached = [];
        for (let i = 0; i < 60 && reached.length < order.length; i += 1) {
            await page.keyboard.press('Tab');
            const action = await page.evaluate(() => document.activeElement && document.activeElement.dataset.action);
            if (LAB_KEYS.includes(action) && !reached.includes(action)) reached.push(action);
        }
        assert.deepEqual(reached, order);

        await page.focus(key('dragSwitch'));
        await page.keyboard.press('Enter');
        await stateIs(page, {drag: 'standard'});
        await page.focus(key('liquidNext'));
        await page.keyboard.press('Space');
        await stateIs(page, {liquid: 'oil'});
        await context.close();
    });

    it('works by touch, and a phone shows the whole stand letterboxed', async () => {
        const {page, context, errors} = await labPage({width: 390, height: 844, deviceScaleFactor: 3, touch: true});
        const layout = await page.evaluate(() => {
            const r = document.getElementById('stage').getBoundingClientRect();
            return {left: r.left, top: r.top, width: r.width, height: r.height, vw: innerWidth, vh: innerHeight};
        });
        assert.ok(Math.abs(layout.width - layout.vw) < 1, `the stand fills the width: ${JSON.stringify(layout)}`);
        assert.ok(Math.abs(layout.height - (layout.vw * 600) / 800) < 1, 'the stand keeps its shape');
        assert.ok(layout.top > 0 && layout.top + layout.height < layout.vh, 'bands above and below');
        const touchAction = await page.$eval(key('liquidNext'), (n) => getComputedStyle(n).touchAction);
        assert.equal(touchAction, 'manipulation');
        const overscroll = await page.evaluate(() => getComputedStyle(document.body).overscrollBehaviorY);
        assert.equal(overscroll, 'none');
        if (SHOTS) {
            mkdirSync(SHOTS, {recursive: true});
            await page.screenshot({path: join(SHOTS, 'lab-phone.png')});
        }

        const taps = [
            ['liquidNext', {liquid: 'oil'}],
            ['liquidGlycerin', {liquid: 'glycerin'}],
            ['liquidWater', {liquid: 'water'}],
            ['flowSwitch', {flow: 'ideal'}],
            ['dragSwitch', {drag: 'standard'}],
        ];
        for (const [action, wanted] of taps) {
            const at = await centreOf(page, action);
            await page.touchscreen.tap(at.x, at.y);
            await stateIs(page, wanted, `a tap on ${action}`);
        }
        // A run shown: no gesture moves or zooms the stage.
        const at = await centreOf(page, 'start');
        await page.touchscreen.tap(at.x, at.y);
        await until(() => page.evaluate(() => window.kvarnelPage.running()), 'the tapped run to begin');
        assert.equal(await page.$eval('#stage', (n) => getComputedStyle(n).touchAction), 'none');
        const stop = await centreOf(page, 'stop');
        await page.touchscreen.tap(stop.x, stop.y);
        await until(async () => !(await page.evaluate(() => window.kvarnelPage.running())), 'the tapped stop');
        // A stopped run's chart says how many particles it left in flight.
        const result = await page.evaluate(() => window.kvarnelPage.result());
        assert.ok(result.in_flight > 0 && result.in_flight <= result.made, JSON.stringify(result));
        const footer = (await text(page, 'labStoppedFooter')).replace('%1', String(result.in_flight)).replace('%2', String(result.made));
        await until(
            () => page.evaluate((f) => (window.kvarnelPage.chartGeometry()?.texts || []).some((t) => t.role === 'footer' && t.text === f), footer),
            `the footer ${footer}`
        );
        assert.deepEqual(errors, []);
        await context.close();
    });
});

// Runs of the laboratory against kvarnel-sim's drained runs of the same start.
const RUNS = [
    {name: 'water at the start settings', settings: {}, args: []},
    {
        name: 'oil, steel particles, 10 Hz, the ideal flow',
        settings: {liquid: 'oil', density: 7850, frequency: 10, flow: 'ideal'},
        args: ['--liquid', 'oil', '--density', '7850', '--frequency', '10', '--flow', 'ideal'],
        shot: 'lab-oil-steel-10hz.png',
    },
    {
        name: 'glycerin with the standard drag curve, in English',
        english: true,
        settings: {liquid: 'glycerin', density: 1350, drag: 'standard'},
        args: ['--liquid', 'glycerin', '--density', '1350', '--drag', 'standard'],
    },
];

/** A decimal as the stand's language writes it. */
function decimal(value, decimals, language) {
    const s = value.toFixed(decimals);
    return language === 'ru' ? s.replace('.', ',') : s;
}

describe('laboratory runs', () => {
    let shared;
    before(async () => {
        shared = await labPage();
    });
    after(async () => shared?.context.close());

    it('has no serious axe-core finding at rest', async () => {
        assert.deepEqual(await axeViolations(shared.page), []);
    });

    for (const run of RUNS) {
        it(`${run.name}: drains, and the monitor charts each zone with the notes kvarnel-sim's numbers give`, async () => {
            const {page} = shared;
            if (run.english) {
                await page.click('#language-key');
                await until(() => page.evaluate(() => window.kvarnelPage.language() === 'en'), 'English');
            }
            const language = await page.evaluate(() => window.kvarnelPage.language());
            const base = {liquid: 'water', density: 1300, frequency: 50, diameterMm: 1.12, flow: 'stand', drag: 'stand'};
            assert.equal(await page.evaluate((s) => window.kvarnelPage.apply(s), {...base, ...run.settings}), true);
            const draining = await text(page, 'draining');
            await page.click(key('start'));
            await until(() => page.evaluate(() => window.kvarnelPage.running()), 'the run to begin');

            // A setting key during the run only says that settings wait.
            await page.click(key('liquidNext'));
            await until(() => page.evaluate(() => document.getElementById('box').open), 'the notice box');
            assert.equal(await page.$eval('#box-text', (n) => n.textContent), await text(page, 'labNotice'));
            await page.keyboard.press('Escape');

            await until(
                () => page.evaluate((d) => (window.kvarnelPage.chartGeometry()?.texts || []).some((t) => t.role === 'footer' && t.text === d), draining),
                'the draining footer',
                30000
            );
            await until(async () => !(await page.evaluate(() => window.kvarnelPage.running())), 'the run to end', 60000);
            const result = await page.evaluate(() => window.kvarnelPage.result());
            const sim = JSON.parse(execFileSync(SIM, ['run', '--json', '--drain', '--start', result.start, ...run.args], {encoding: 'utf8'}));
            assert.equal(result.made, sim.made);
            assert.equal(sim.in_flight, 0, 'a drained run leaves none in flight');

            const notesOf = async () =>
                until(async () => {
                    const g = await page.evaluate(() => window.kvarnelPage.chartGeometry());
                    const notes = (g?.texts || []).filter((t) => t.role === 'note').map((t) => t.text);
                    return notes.length === 4 ? {g, notes} : null;
                }, 'the notes');
            const micrometres = async (um, none) => (um === null || um === undefined ? text(page, none) : (await text(page, 'labMicrometres')).replace('%1', String(Math.round(um))));
            for (const [zone, action] of [[1, 'zone1'], [2, 'zone2'], [4, 'outlet']]) {
                if (zone !== 1) await page.click(key(action));
                const caption = await text(page, `zoneCaption${zone}`);
                const {g, notes} = await until(async () => {
                    const got = await notesOf();
                    return got.g.texts.some((t) => t.role === 'caption' && t.text === caption) ? got : null;
                }, `zone ${zone}'s chart`);
                const pressed = await page.$$eval('button[aria-pressed="true"]', (n) => n.map((b) => b.dataset.action));
                assert.deepEqual(pressed, [action]);
                const z = sim.zones[zone - 1];
                assert.deepEqual(g.points.map((p) => p.y), z.by_diameter, `zone ${zone}'s bars`);
                assert.deepEqual(g.points.map((p) => p.label), sim.diameters_um.map(String));
                assert.equal(notes[1], (await text(page, 'labNoteIdealCut')).replace('%1', await micrometres(sim.ideal_cut_um, 'labNoCutSize')));
                assert.equal(notes[2], (await text(page, 'labNoteRunCut')).replace('%1', await micrometres(sim.run_cut_um, 'labNotReached')));
                const share = (await text(page, 'labNoteShare'))
                    .replace('%1', caption)
                    .replace('%2', decimal(z.share_pct, 1, language) + ' %')
                    .replace('%3', decimal(z.mass_share_pct, 1, language) + ' %');
                assert.equal(notes[3], share);
                assert.ok(!g.texts.some((t) => t.role === 'footer'), 'no footer after a whole drained run');
                // Each note's part says it and its meaning, and takes the focus.
                const parts = await page.$$eval('.note', (n) =>
                    n.map((e) => ({
                        id: e.id,
                        hidden: e.hidden,
                        text: e.textContent,
                        help: e.getAttribute('aria-description'),
                        tab: e.tabIndex,
                        rect: ['left', 'top', 'width', 'height'].map((k) => parseFloat(e.style[k])),
                    }))
                );
                assert.deepEqual(parts.map((p) => p.text), notes);
                assert.ok(parts.every((p) => !p.hidden && p.help && p.tab === 0));
                // A note the desktop's window wrote with the same text lies
                // where its label lies there.
                let sameText = 0;
                for (const part of parts) {
                    const desktop = facts.labControls.find((c) => 'part-' + c.id === part.id);
                    const said = desktop && desktop[language];
                    if (said && said.name === part.text) {
                        assert.deepEqual(part.rect, said.rect || desktop.rect, part.id);
                        sameText += 1;
                    }
                    if (desktop) assert.equal(part.help, said.description, `${part.id}'s meaning`);
                }
                // The facts' notes are those of a run at the start settings:
                // u and the ideal chamber's cut size are this run's too.
                if (run === RUNS[0]) assert.ok(sameText >= 2, `${sameText} notes as the desktop wrote them`);
            }
            // u follows the pump: 10 Hz gives a fifth of the flow speed at 50 Hz.
            const {notes} = await notesOf();
            const u = Number(notes[0].replace(/[^0-9,.]/g, '').replace(',', '.'));
            run.u = u;
            const at50 = RUNS[0].u;
            if (run.settings.frequency === 10 && at50) assert.ok(Math.abs(u - at50 / 5) < 0.0015, `u ${u} against ${at50} at 50 Hz`);
            await page.click(key('zone1'));
            if (run.shot && SHOTS) {
                await until(() => page.evaluate(() => window.kvarnelPage.chartGeometry()?.texts?.some((t) => t.role === 'caption')), 'zone 1 again');
                mkdirSync(SHOTS, {recursive: true});
                await page.screenshot({path: join(SHOTS, run.shot)});
            }
        });
    }

    it("has no serious axe-core finding after a run, nor with the laboratory's menu open", async () => {
        const {page} = shared;
        assert.deepEqual(await axeViolations(page), []);
        await page.click('#lab-key');
        await until(() => page.evaluate(() => document.getElementById('lab-menu').open), 'the laboratory\'s menu', 3000);
        assert.deepEqual(await axeViolations(page), [], 'axe on the menu');
        await page.keyboard.press('Escape');
        await until(() => page.evaluate(() => !document.getElementById('lab-menu').open), 'the menu to close', 3000);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'lab-key', 'the focus goes back to the menu\'s key');
        assert.deepEqual(shared.errors, []);
    });
});
