// SPDX-License-Identifier: GPL-3.0-or-later
// The stand in Chromium: painted as the desktop's picture, every key where
// its painted key is and named as the desktop names it, runs by mouse and
// by keyboard alone, the boxes, the languages, the window's size and full
// screen, and what axe-core finds.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {axeViolations, facts, key, launch, openStand, serve, until, watchRun} from './support.mjs';


const keys = facts.controls.filter((c) => c.kind === 'key');
const tabKeys = keys.filter((c) => c.tabStop !== false);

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

async function freshPage(options = {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const opened = await openStand(page, server.url, options);
    return {page, context, errors, ...opened};
}

/** The file of a language's stand picture painted at twice the resolution. */
const sharpPicture = (language) => facts.pictures[language].replace(/\.png$/, '@2x.png');

/** Pixels of the stand canvas that differ from the language's picture
 *  (or `file`) drawn unscaled, outside the chamber window and the chart. */
function pictureMismatch(page, language, file = null) {
    return page.evaluate(async (language, file) => {
        const f = window.kvarnelPage.facts();
        const image = new Image();
        image.src = file || f.pictures[language];
        await image.decode();
        const ref = document.createElement('canvas');
        ref.width = image.naturalWidth;
        ref.height = image.naturalHeight;
        const rctx = ref.getContext('2d');
        rctx.drawImage(image, 0, 0);
        const want = rctx.getImageData(0, 0, ref.width, ref.height).data;
        const stand = document.getElementById('stand');
        if (stand.width !== ref.width || stand.height !== ref.height) return {size: [stand.width, stand.height]};
        const got = stand.getContext('2d').getImageData(0, 0, stand.width, stand.height).data;
        const k = ref.width / f.stand.width;
        const inside = (x, y, [rx, ry, rw, rh]) => x >= rx * k && x < (rx + rw) * k && y >= ry * k && y < (ry + rh) * k;
        let differing = 0;
        for (let y = 0; y < ref.height; y++)
            for (let x = 0; x < ref.width; x++) {
                if (inside(x, y, f.chamberWindow)) continue;
                const i = (y * ref.width + x) * 4;
                if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) differing++;
            }
        return {differing};
    }, language, file);
}

/** A pixel of the screen as the browser shows it, from a screenshot. */
async function screenPixel(page, x, y) {
    const shot = await page.screenshot({encoding: 'base64', clip: {x, y, width: 1, height: 1}});
    return page.evaluate(async (shot) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + shot;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 1;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(image, 0, 0);
        return [...ctx.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    }, shot);
}

describe('the stand at rest', () => {
    it('is painted as the desktop picture, with no error, and reports the time to painted', async (t) => {
        const {page, context, errors, painted, ready} = await freshPage();
        t.diagnostic(`time to painted: ${painted.toFixed(0)} ms (from the page script's start)`);
        const nav = await page.evaluate(() => {
            const mark = performance.getEntriesByName('kvarnel-painted')[0];
            return mark ? mark.startTime : null;
        });
        t.diagnostic(`painted at ${nav?.toFixed(0)} ms after navigation start`);
        assert.deepEqual(ready, {ok: true});
        assert.deepEqual(await pictureMismatch(page, 'ru'), {differing: 0});
        assert.deepEqual(errors, []);
        await context.close();
    });

    it('has a button over every painted key, in the facts\' order, named as the desktop names it', async () => {
        const {page, context} = await freshPage();
        const shown = await page.evaluate(() =>
            [...document.querySelectorAll('#parts button')].map((b) => {
                const r = b.getBoundingClientRect();
                return {action: b.dataset.action, rect: [r.left, r.top, r.width, r.height], label: b.getAttribute('aria-label'), description: b.getAttribute('aria-description'), text: b.textContent, disabled: b.disabled};
            })
        );
        assert.deepEqual(
            shown.map((b) => b.action),
            keys.map((c) => c.action)
        );
        for (const [i, c] of keys.entries()) {
            assert.deepEqual(shown[i].rect, c.rect, `${c.action}'s place`);
            assert.equal(shown[i].label, c.ru.name || c.ru.text, `${c.action}'s name`);
            assert.equal(shown[i].description, c.ru.description || null, `${c.action}'s description`);
            assert.equal(shown[i].text, c.ru.text || '', `${c.action}'s caption`);
        }
        // The stop key is unavailable until a run begins, as on the desktop.
        assert.equal(shown.find((b) => b.action === 'stop').disabled, true);
        assert.equal(shown.find((b) => b.action === 'start').disabled, false);
        // What screen readers are given: the accessibility tree's names.
        for (const c of keys) {
            const handle = await page.$(key(c.action));
            const node = await page.accessibility.snapshot({root: handle, interestingOnly: false});
            assert.equal(node.name, c.ru.name || c.ru.text, `${c.action} in the accessibility tree`);
            if (c.ru.description) assert.equal(node.description, c.ru.description, `${c.action}'s description read`);
            await handle.dispose();
        }
        const stand = await page.$('#stand');
        const standNode = await page.accessibility.snapshot({root: stand, interestingOnly: false});
        const picture = facts.controls.find((c) => c.kind === 'picture');
        assert.equal(standNode.name, picture.ru.name);
        await context.close();
    });

    it('tells screen readers the readings the desktop tells', async () => {
        const {page, context} = await freshPage();
        const heard = await page.evaluate(() =>
            Object.fromEntries([...document.querySelectorAll('#parts [data-action$="Reading"]')].map((n) => [n.dataset.action, n.querySelector('.sr-only').textContent]))
        );
        for (const c of facts.controls.filter((c) => c.kind === 'reading')) assert.equal(heard[c.action], c.ru.name, c.action);
        await context.close();
    });

    it('moves by Tab through the keys in the desktop\'s order, then the page\'s own', async () => {
        const {page, context} = await freshPage();
        const enabled = tabKeys.filter((c) => c.enabled !== false).map((c) => c.action);
        const order = [];
        for (let i = 0; i < enabled.length + 2; i++) {
            await page.keyboard.press('Tab');
            order.push(await page.evaluate(() => document.activeElement?.dataset.action ?? document.activeElement?.id));
        }
        assert.deepEqual(order, [...enabled, 'language', 'fullscreen']);
        await context.close();
    });

    it('shows the focus frame only once a key has been pressed', async () => {
        const {page, context} = await freshPage();
        const outline = () =>
            page.evaluate(() => {
                const focused = document.activeElement;
                return focused && focused !== document.body ? getComputedStyle(focused).outlineStyle : 'nothing focused';
            });
        // A click on a push button focuses it, but draws no frame.
        await page.click(key('zone1'));
        assert.equal(await outline(), 'none');
        await page.keyboard.press('Tab');
        assert.equal(await outline(), 'solid');
        await context.close();
    });

    it('has no serious or critical axe-core finding', async () => {
        const {page, context} = await freshPage();
        assert.deepEqual(await axeViolations(page), []);
        await context.close();
    });
});

/** Each bar's top edge as the page painted it, against the geometry: the
 *  darkest row of the front face's middle column near where the layout
 *  puts it, in chart pixels. */
function paintedBarTops(page) {
    return page.evaluate(() => {
        const canvas = document.querySelector('.chart canvas');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const g = window.kvarnelPage.chartGeometry();
        const scale = canvas.width / g.width;
        return g.bars
            .filter((b) => b.front[3] > 2)
            .map((b) => {
                const x = Math.round((b.front[0] + b.front[2] / 2) * scale);
                let darkest = null;
                for (let y = Math.round((b.front[1] - 4) * scale); y <= Math.round((b.front[1] + 4) * scale); y++) {
                    const i = (y * canvas.width + x) * 4;
                    const light = data[i] + data[i + 1] + data[i + 2];
                    if (darkest === null || light < darkest.light) darkest = {y, light};
                }
                return {geometry: b.front[1], painted: darkest.y / scale};
            });
    });
}

describe('runs', () => {
    it('runs by mouse: start off and stop on during the run, frames in the chamber, the chart after stop', async () => {
        const {page, context, errors} = await freshPage();
        const states = [];
        const seen = await watchRun(page, {
            start: () => page.click(key('start')),
            stop: async () => {
                states.push(await page.evaluate(() => [document.querySelector('button[data-action=start]').disabled, document.querySelector('button[data-action=stop]').disabled]));
                assert.deepEqual(await axeViolations(page), [], 'axe during a run');
                await page.click(key('stop'));
            },
        });
        assert.ok(seen.size > 3, 'the chamber changed');
        assert.deepEqual(states, [[true, false]]);
        await until(() => page.evaluate(() => window.kvarnelPage.chartGeometry()?.points.length > 0), 'the chart', 10000);
        const chart = await page.evaluate(() => {
            const canvas = document.querySelector('.chart canvas');
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let painted = 0;
            for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) painted++;
            return {painted, rows: document.querySelectorAll('.chart-data tr').length, points: window.kvarnelPage.chartGeometry().points.length};
        });
        assert.ok(chart.painted > 1000, 'the chart is painted on the monitor');
        assert.equal(chart.rows, chart.points, 'the chart\'s data as a table');
        assert.deepEqual(
            await page.evaluate(() => [document.querySelector('button[data-action=start]').disabled, document.querySelector('button[data-action=stop]').disabled]),
            [false, true]
        );
        assert.deepEqual(await axeViolations(page), [], 'axe after the run');
        assert.deepEqual(errors, []);
        await context.close();
    });

    it('paints a whole run\'s chart with every bar\'s top where the desktop\'s layout puts it', async () => {
        const {page, context, errors} = await freshPage();
        // The same run as the start key's, made at once through the model's
        // worker; its chart is painted by the page's own chart painter.
        const traced = await page.evaluate(() => window.kvarnelPage.trace({}, 12 * 3600000, {}));
        await page.evaluate((chart) => window.kvarnelPage.showChart(typeof chart === 'string' ? JSON.parse(chart) : chart), traced.chart);
        const tops = await paintedBarTops(page);
        assert.ok(tops.length >= 3, `a whole run puts bars on the chart (${tops.length})`);
        for (const top of tops) assert.ok(Math.abs(top.painted - top.geometry) <= 1, `a bar's top painted at ${top.painted}, laid out at ${top.geometry}`);
        assert.deepEqual(errors, []);
        await context.close();
    });

    it('runs by keyboard alone: Enter starts, the focus goes to stop, Space stops, the focus comes back to start', async () => {
        const {page, context} = await freshPage();
        await page.keyboard.press('Tab');
        await until(async () => {
            if ((await page.evaluate(() => document.activeElement?.dataset.action)) === 'start') return true;
            await page.keyboard.press('Tab');
            return false;
        }, 'Tab to reach the start key');
        const seen = await watchRun(page, {
            start: () => page.keyboard.press('Enter'),
            stop: async () => {
                assert.equal(await page.evaluate(() => document.activeElement?.dataset.action), 'stop');
                await page.keyboard.press('Space');
            },
        });
        assert.ok(seen.size > 3);
        await until(() => page.evaluate(() => window.kvarnelPage.chartGeometry()?.points.length > 0), 'the chart', 10000);
        await until(async () => (await page.evaluate(() => document.activeElement?.dataset.action)) === 'start', 'the focus back on start', 5000);
        await context.close();
    });
});

describe('boxes', () => {
    const boxed = keys.filter((c) => c.box && c.action !== 'exit');

    it('each key with a box shows the desktop\'s box, modal; Esc closes it and the focus returns', async () => {
        const {page, context} = await freshPage();
        for (const c of boxed) {
            await page.focus(key(c.action));
            await page.keyboard.press('Enter');
            await until(() => page.evaluate(() => document.getElementById('box').open), `${c.action}'s box`, 3000);
            const shown = await page.evaluate(() => ({
                text: document.getElementById('box-text').textContent,
                title: document.getElementById('box-title').textContent,
                modal: document.getElementById('box').matches(':modal'),
                focus: document.activeElement?.id,
            }));
            assert.equal(shown.text, facts.texts.ru[c.box.text].replace(/\r\n?/g, '\n'));
            assert.equal(shown.title, facts.texts.ru[{warning: 'boxWarning', information: 'boxInformation', error: 'boxError'}[c.box.kind]]);
            assert.equal(shown.modal, true);
            assert.equal(shown.focus, 'box-ok');
            // Tab stays inside the box.
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.getElementById('box').contains(document.activeElement) || document.activeElement === document.body), true);
            await page.keyboard.press('Escape');
            await until(() => page.evaluate(() => !document.getElementById('box').open), 'the box to close', 3000);
            assert.equal(await page.evaluate(() => document.activeElement?.dataset.action), c.action, 'the focus returns');
        }
        await context.close();
    });

    it('a click on the stand itself shows whom to contact', async () => {
        const {page, context} = await freshPage();
        // A place of the picture with no key on it: the name plate's middle.
        const free = await page.evaluate(() => {
            const f = window.kvarnelPage.facts();
            for (let y = 20; y < f.stand.height; y += 20)
                for (let x = 20; x < f.stand.width; x += 20) {
                    const hit = document.elementFromPoint(x, y);
                    if (hit && hit.id === 'stand') return [x, y];
                }
            return null;
        });
        await page.mouse.click(free[0], free[1]);
        await until(() => page.evaluate(() => document.getElementById('box').open), 'the contact box', 3000);
        assert.equal(await page.evaluate(() => document.getElementById('box-text').textContent), facts.texts.ru.contact.replace(/\r\n?/g, '\n'));
        await context.close();
    });

    it('the exit key shows the contact box and puts the page back to its start', async () => {
        const {page, context} = await freshPage();
        await watchRun(page, {start: () => page.click(key('start')), stop: () => page.click(key('stop'))});
        await until(() => page.evaluate(() => window.kvarnelPage.chartGeometry()?.points.length > 0), 'the chart', 10000);
        await page.click(key('exit'));
        await until(() => page.evaluate(() => document.getElementById('box').open), 'the contact box', 3000);
        const exit = keys.find((c) => c.action === 'exit');
        assert.equal(await page.evaluate(() => document.getElementById('box-text').textContent), facts.texts.ru[exit.box.text].replace(/\r\n?/g, '\n'));
        await page.keyboard.press('Enter');
        // The start state: no frame, and the monitor's chart empty (a new
        // model's idle chart has no bars).
        await until(() => page.evaluate(() => !(window.kvarnelPage.chartGeometry()?.points.length > 0) && window.kvarnelPage.lastFrame() === null), 'the start state', 5000);
        // The model begins anew and a run can start again.
        await until(() => page.evaluate(() => !document.querySelector('button[data-action=start]').disabled), 'the start key', 10000);
        await context.close();
    });
});

describe('languages', () => {
    it('switches picture and texts, and keeps the choice', async () => {
        const {page, context} = await freshPage();
        await page.click('#language-key');
        await until(() => page.evaluate(() => window.kvarnelPage.language() === 'en'), 'English', 3000);
        await until(async () => (await pictureMismatch(page, 'en')).differing === 0, 'the English picture', 5000);
        const names = await page.evaluate(() => [...document.querySelectorAll('#parts button')].map((b) => b.getAttribute('aria-label')));
        assert.deepEqual(
            names,
            keys.map((c) => c.en.name || c.en.text)
        );
        assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
        assert.equal(await page.evaluate(() => document.getElementById('language-key').textContent), facts.texts.en.languageSwitch);
        await page.reload({waitUntil: 'load'});
        await page.evaluate(() => window.kvarnelPage.ready);
        assert.equal(await page.evaluate(() => window.kvarnelPage.language()), 'en', 'kept across a reload');
        await context.close();
    });

    for (const [asked, expected] of [
        [['en-GB', 'en'], 'en'],
        [['de-DE', 'de'], 'ru'],
        [['ru-RU'], 'ru'],
    ]) {
        it(`starts in ${expected} for a browser asking for ${asked[0]}`, async () => {
            const context = await browser.createBrowserContext();
            const page = await context.newPage();
            await page.evaluateOnNewDocument((asked) => {
                Object.defineProperty(navigator, 'languages', {get: () => asked});
                Object.defineProperty(navigator, 'language', {get: () => asked[0]});
            }, asked);
            await page.goto(server.url);
            await page.evaluate(() => window.kvarnelPage.painted);
            assert.equal(await page.evaluate(() => window.kvarnelPage.language()), expected);
            await context.close();
        });
    }
});

describe('the window', () => {
    for (const [width, height] of [
        [1200, 600],
        [800, 900],
        [1920, 1080],
    ]) {
        it(`scales the stand uniformly into ${width} x ${height}, letterboxed, at device pixels`, async () => {
            const {page, context} = await freshPage({width, height});
            const scale = Math.min(width / facts.stand.width, height / facts.stand.height);
            const got = await page.evaluate(() => {
                const r = document.getElementById('stand').getBoundingClientRect();
                const c = document.getElementById('stand');
                const start = document.querySelector('button[data-action=start]').getBoundingClientRect();
                return {rect: [r.left, r.top, r.width, r.height], backing: [c.width, c.height], start: [start.left, start.top, start.width]};
            });
            const w = facts.stand.width * scale;
            const h = facts.stand.height * scale;
            assert.ok(Math.abs(got.rect[2] - w) < 1 && Math.abs(got.rect[3] - h) < 1, `size ${got.rect}`);
            assert.ok(Math.abs(got.rect[0] - (width - w) / 2) <= 1 && Math.abs(got.rect[1] - (height - h) / 2) <= 1, `centred ${got.rect}`);
            assert.deepEqual(got.backing, [Math.round(w), Math.round(h)]);
            const startRect = keys.find((c) => c.action === 'start').rect;
            assert.ok(Math.abs(got.start[0] - (got.rect[0] + startRect[0] * scale)) < 1, 'the start key follows its painted key');
            assert.ok(Math.abs(got.start[2] - startRect[2] * scale) < 1);
            // The surround is dark where the stand does not reach, as the
            // screen shows it.
            if (width / height !== facts.stand.width / facts.stand.height) {
                const [x, y] = got.rect[0] >= 2 ? [1, Math.round(height / 2)] : [Math.round(width / 2), 1];
                assert.deepEqual(await screenPixel(page, x, y), [16, 19, 23]);
            }
            await context.close();
        });
    }

    it('goes full screen by its key and by F11, and fits the stand to the screen', async () => {
        const {page, context} = await freshPage({width: 1000, height: 700});
        await page.click('#fullscreen-key');
        await until(() => page.evaluate(() => document.fullscreenElement !== null), 'full screen', 5000);
        const fits = await page.evaluate(() => {
            const r = document.getElementById('stand').getBoundingClientRect();
            return Math.abs(Math.min(innerWidth / 800, innerHeight / 600) * 800 - r.width) < 1;
        });
        assert.ok(fits);
        await page.keyboard.press('F11');
        await until(() => page.evaluate(() => document.fullscreenElement === null), 'full screen to end', 5000);
        await page.keyboard.press('F11');
        await until(() => page.evaluate(() => document.fullscreenElement !== null), 'full screen by F11', 5000);
        await context.close();
    });
});

describe('the picture on screens of high density', () => {
    const pictureShown = (page) => page.evaluate(() => window.kvarnelPage.picture());
    const fetchedPictures = (page) =>
        page.evaluate(() =>
            performance
                .getEntriesByType('resource')
                .map((e) => new URL(e.name).pathname.slice(1))
                .filter((name) => name.endsWith('.png'))
        );

    it('at two device pixels to a pixel shows the stand painted at twice the resolution, in either language', async () => {
        const {page, context, errors} = await freshPage({deviceScaleFactor: 2});
        assert.deepEqual(await page.evaluate(() => [document.getElementById('stand').width, document.getElementById('stand').height]), [1600, 1200]);
        await until(async () => (await pictureShown(page)) === sharpPicture('ru'), 'the finer picture', 10000);
        assert.deepEqual(await pictureMismatch(page, 'ru', sharpPicture('ru')), {differing: 0});
        await page.click('#language-key');
        await until(async () => (await pictureShown(page)) === sharpPicture('en'), 'the finer English picture', 10000);
        assert.deepEqual(await pictureMismatch(page, 'en', sharpPicture('en')), {differing: 0});
        assert.deepEqual(errors, []);
        await context.close();
    });

    it('at one device pixel to a pixel fetches no finer picture, until the window makes more than 1.25 of the stand\'s', async () => {
        const {page, context} = await freshPage();
        assert.equal(await pictureShown(page), facts.pictures.ru);
        // Each size as the page settles into it; 1000 x 750 is 1.25 exactly.
        for (const [width, height, expected] of [
            [1000, 750, facts.pictures.ru],
            [1001, 751, sharpPicture('ru')],
            [800, 600, facts.pictures.ru],
        ]) {
            await page.setViewport({width, height});
            await until(async () => (await pictureShown(page)) === expected, `${expected} at ${width} x ${height}`, 10000);
        }
        // Back at 1:1, the 1:1 picture is on the canvas to the pixel.
        assert.deepEqual(await pictureMismatch(page, 'ru'), {differing: 0});
        const fetched = await fetchedPictures(page);
        assert.equal(fetched.filter((name) => name === sharpPicture('ru')).length, 1, `fetched ${fetched}`);
        await context.close();
    });

    it('keeps the 1:1 picture on the canvas while the finer one has not come', async () => {
        const stalled = await serve({stalled: [sharpPicture('ru')]});
        const context = await browser.createBrowserContext();
        try {
            const page = await context.newPage();
            const {ready} = await openStand(page, stalled.url, {deviceScaleFactor: 2});
            assert.deepEqual(ready, {ok: true});
            assert.equal(await pictureShown(page), facts.pictures.ru);
            assert.ok(stalled.log.some((r) => r.path === '/' + sharpPicture('ru')), 'the finer picture was asked for');
            // The canvas is painted all over (from the 1:1 picture), not left blank.
            const blank = await page.evaluate(() => {
                const c = document.getElementById('stand');
                const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                let count = 0;
                for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) count++;
                return count;
            });
            assert.equal(blank, 0);
        } finally {
            await context.close();
            await stalled.stop();
        }
    });
});

describe('the settings keys', () => {
    const pumpDown = keys.find((c) => c.action === 'pumpDown');
    const frequency = facts.limits.frequency;
    const heardFrequency = (page) => page.evaluate(() => document.querySelector('[data-action=frequencyReading] .sr-only').textContent);

    it('in the demonstration show the notice and change nothing', async () => {
        const {page, context} = await freshPage();
        await page.click(key('pumpDown'));
        await until(() => page.evaluate(() => document.getElementById('box').open), 'the notice', 3000);
        assert.equal(await page.evaluate(() => document.getElementById('box-text').textContent), facts.texts.ru[pumpDown.box.text].replace(/\r\n?/g, '\n'));
        assert.equal(await page.evaluate(() => window.kvarnelPage.state().frequency), frequency.start);
        await context.close();
    });

    it('in the laboratory (?lab) step the model, and the readings follow its state', async () => {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await openStand(page, server.url + '?lab');
        await page.click(key('pumpDown'));
        const lower = frequency.start - frequency.step;
        await until(async () => (await page.evaluate(() => window.kvarnelPage.state().frequency)) === lower, 'the frequency one step down', 3000);
        const value = lower.toFixed(frequency.decimals).replace('.', facts.texts.ru.decimalMark);
        assert.equal(await heardFrequency(page), facts.texts.ru.readingFrequencyName.replace('%1', value));
        assert.equal(await page.evaluate(() => document.getElementById('box').open), false);
        // During a run the keys only say that settings change between runs.
        await page.click(key('start'));
        await until(() => page.evaluate(() => window.kvarnelPage.running()), 'the run', 5000);
        await page.click(key('pumpDown'));
        await until(() => page.evaluate(() => document.getElementById('box').open), 'the laboratory\'s notice', 3000);
        assert.equal(await page.evaluate(() => document.getElementById('box-text').textContent), facts.texts.ru.labNotice);
        await page.keyboard.press('Escape');
        await page.click(key('stop'));
        await until(async () => !(await page.evaluate(() => window.kvarnelPage.running())), 'the run to end', 10000);
        assert.equal(await page.evaluate(() => window.kvarnelPage.state().frequency), lower);
        await context.close();
    });
});
