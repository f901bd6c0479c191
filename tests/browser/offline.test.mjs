// SPDX-License-Identifier: GPL-3.0-or-later
// The stand without a network: after one visit the service worker serves it
// whole, and kvarnel.html works when opened from the disk. The first visit's
// transfer is measured as the server sends it (gzip where the browser takes
// it) and must stay within 600 KB.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {SITE, facts, key, launch, openStand, serve, until, watchRun} from './support.mjs';

const FIRST_VISIT_LIMIT = 600 * 1000;

let browser;

before(async () => {
    browser = await launch('chrome');
});

after(async () => {
    await browser?.close();
});

describe('the service worker', () => {
    it('keeps the stand after one visit, installable: a reload with the server gone shows it and runs', async (t) => {
        const server = await serve();
        const context = await browser.createBrowserContext();
        try {
            const page = await context.newPage();
            const {ready} = await openStand(page, server.url);
            assert.deepEqual(ready, {ok: true});
            // The worker installs in the background, then takes the page.
            await until(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker to take the page', 20000);
            // Installable, by the browser's own judgement of the manifest and
            // the worker (the test's fresh profile is incognito: that alone
            // is the test's, not the site's).
            const cdp = await page.createCDPSession();
            const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
            assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);
            await cdp.detach();
            const cacheNames = await page.evaluate(() => caches.keys());
            const version = /const VERSION = '([0-9a-f]+)';/.exec(readFileSync(join(SITE, 'sw.js'), 'utf8'))?.[1];
            assert.ok(version, 'sw.js carries the version build-site.mjs stamped');
            assert.deepEqual(cacheNames, [`kvarnel-${version}`]);
            // What the first visit cost, as sent.
            const sent = server.log.filter((r) => r.status === 200);
            const total = server.log.reduce((sum, r) => sum + r.bytes, 0);
            const byPath = {};
            for (const r of sent) byPath[r.path] = (byPath[r.path] || 0) + r.bytes;
            t.diagnostic(`first visit: ${server.log.length} requests, ${total} bytes sent (${Object.entries(byPath).map(([p, b]) => `${p} ${b}`).join(', ')})`);
            assert.ok(total <= FIRST_VISIT_LIMIT, `the first visit sent ${total} bytes`);
            // The page itself fetched only one language's stand picture.
            const pictures = [facts.pictures.ru, facts.pictures.en].map((p) => '/' + p);
            const pageFetched = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
            assert.deepEqual(
                pictures.filter((p) => pageFetched.includes(p)),
                ['/' + facts.pictures.ru]
            );

            await server.stop();
            await page.reload({waitUntil: 'load'});
            assert.deepEqual(await page.evaluate(() => window.kvarnelPage.ready), {ok: true});
            const seen = await watchRun(page, {start: () => page.click(key('start')), stop: () => page.click(key('stop'))});
            assert.ok(seen.size > 3);
            // The other language's picture is kept too.
            await page.click('#language-key');
            await until(() => page.evaluate(() => window.kvarnelPage.language() === 'en'), 'English', 3000);
            const shown = await page.evaluate(async (name) => (await fetch(name)).ok, facts.pictures.en);
            assert.equal(shown, true);
        } finally {
            await context.close();
            await server.stop();
        }
    });

    it('keeps the finer picture of a screen of high density once it was fetched, not on installing', async () => {
        const sharp = facts.pictures.ru.replace(/\.png$/, '@2x.png');
        const server = await serve();
        const context = await browser.createBrowserContext();
        try {
            const page = await context.newPage();
            await openStand(page, server.url, {deviceScaleFactor: 2});
            await until(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker to take the page', 20000);
            // The first fetch may have come before the worker took the page;
            // a visit under the worker fetches through it.
            await page.reload({waitUntil: 'load'});
            await until(() => page.evaluate((name) => window.kvarnelPage.picture() === name, sharp), 'the finer picture', 10000);
            await until(() => page.evaluate(async (name) => (await caches.match(name)) !== undefined, sharp), 'the finer picture kept', 10000);
            // Installing fetches only the files it lists (the first visit's
            // bytes above), and the finer pictures are not among them.
            const listed = JSON.parse(/^const FILES = (\[[^\n]*\]);$/m.exec(readFileSync(join(SITE, 'sw.js'), 'utf8'))[1]);
            assert.ok(listed.includes(facts.pictures.ru) && !listed.some((file) => file.endsWith('@2x.png')), `installing fetches ${listed}`);
            await server.stop();
            await page.reload({waitUntil: 'load'});
            assert.deepEqual(await page.evaluate(() => window.kvarnelPage.ready), {ok: true});
            await until(() => page.evaluate((name) => window.kvarnelPage.picture() === name, sharp), 'the finer picture offline', 10000);
        } finally {
            await context.close();
            await server.stop();
        }
    });

    it('a new build replaces the kept one on the next visit', async () => {
        // Two versions of the site differ in sw.js alone as far as the
        // browser can tell: it fetches sw.js anew on every visit.
        const server = await serve();
        const context = await browser.createBrowserContext();
        try {
            const page = await context.newPage();
            await openStand(page, server.url);
            await until(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker', 20000);
            const first = await page.evaluate(() => caches.keys());
            // The same site served with another version stamped in.
            server.rewrite('/sw.js', (text) => text.replace(/const VERSION = '[^']*';/, "const VERSION = 'nextbuild0000000';"));
            await page.reload({waitUntil: 'load'});
            await until(async () => JSON.stringify(await page.evaluate(() => caches.keys())) === '["kvarnel-nextbuild0000000"]', 'the new version alone kept', 20000);
            assert.notDeepEqual(first, ['kvarnel-nextbuild0000000']);
        } finally {
            await context.close();
            await server.stop();
        }
    });
});

describe('kvarnel.html', () => {
    it('works from the disk with the network off', async () => {
        const context = await browser.createBrowserContext();
        try {
            const page = await context.newPage();
            await page.setOfflineMode(true);
            const requests = [];
            page.on('request', (r) => requests.push(r.url()));
            const {ready} = await openStand(page, pathToFileURL(join(SITE, 'kvarnel.html')).href);
            assert.deepEqual(ready, {ok: true});
            const seen = await watchRun(page, {start: () => page.click(key('start')), stop: () => page.click(key('stop'))});
            assert.ok(seen.size > 3);
            await until(() => page.evaluate(() => window.kvarnelPage.chartGeometry()?.points.length > 0), 'the chart', 10000);
            await page.click('#language-key');
            await until(() => page.evaluate(() => window.kvarnelPage.language() === 'en'), 'English', 3000);
            // Nothing was asked of a network or of the disk besides the file.
            const outside = requests.filter((u) => !u.startsWith('data:') && !u.startsWith('blob:') && !u.endsWith('/kvarnel.html'));
            assert.deepEqual(outside, []);
        } finally {
            await context.close();
        }
    });
});
