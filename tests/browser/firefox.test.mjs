// SPDX-License-Identifier: GPL-3.0-or-later
// The stand in Firefox (ESR, driven over WebDriver BiDi): it loads and is
// painted, runs by mouse and by keyboard alone, and kvarnel.html works from
// the disk. The rest is Chromium's to show: BiDi has no offline switch for a
// service worker test, no accessibility tree to read names from, and no
// Long Tasks API in Firefox to measure with.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {SITE, facts, key, launch, openStand, serve, until, watchRun} from './support.mjs';

let browser;
let server;

before(async () => {
    server = await serve();
    browser = await launch('firefox');
});

after(async () => {
    await browser?.close();
    await server?.stop();
});

async function freshPage(url = server.url) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const opened = await openStand(page, url);
    return {page, errors, ...opened};
}

describe('Firefox', () => {
    it('loads the stand, painted and ready, its keys in place', async (t) => {
        const {page, errors, painted, ready} = await freshPage();
        t.diagnostic(`time to painted: ${painted.toFixed(0)} ms`);
        assert.deepEqual(ready, {ok: true});
        const shown = await page.evaluate(() => [...document.querySelectorAll('#parts button')].map((b) => [b.dataset.action, b.getAttribute('aria-label')]));
        assert.deepEqual(
            shown,
            facts.controls.filter((c) => c.kind === 'key').map((c) => [c.action, c.ru.name || c.ru.text])
        );
        // The picture is on the canvas: its middle is not empty.
        const filled = await page.evaluate(() => {
            const c = document.getElementById('stand');
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let opaque = 0;
            for (let i = 3; i < data.length; i += 4) if (data[i] === 255) opaque++;
            return opaque / (c.width * c.height);
        });
        assert.equal(filled, 1);
        assert.deepEqual(errors, []);
        await page.close();
    });

    it('runs by mouse, the chart after stop', async () => {
        const {page} = await freshPage();
        const seen = await watchRun(page, {start: () => page.click(key('start')), stop: () => page.click(key('stop'))});
        assert.ok(seen.size > 3);
        await until(() => page.evaluate(() => window.kvarnelPage.chartGeometry()?.points.length > 0), 'the chart', 10000);
        await page.close();
    });

    it('runs by keyboard alone', async () => {
        const {page} = await freshPage();
        await until(async () => {
            await page.keyboard.press('Tab');
            return (await page.evaluate(() => document.activeElement?.dataset.action)) === 'start';
        }, 'Tab to reach the start key');
        const seen = await watchRun(page, {
            start: () => page.keyboard.press('Enter'),
            stop: async () => {
                assert.equal(await page.evaluate(() => document.activeElement?.dataset.action), 'stop');
                await page.keyboard.press(' ');
            },
        });
        assert.ok(seen.size > 3);
        await until(async () => (await page.evaluate(() => document.activeElement?.dataset.action)) === 'start', 'the focus back on start', 10000);
        await page.close();
    });

    it('opens kvarnel.html from the disk and runs', async () => {
        const {page, ready} = await freshPage(pathToFileURL(join(SITE, 'kvarnel.html')).href);
        assert.deepEqual(ready, {ok: true});
        const seen = await watchRun(page, {start: () => page.click(key('start')), stop: () => page.click(key('stop'))});
        assert.ok(seen.size > 3);
        await page.close();
    });
});
