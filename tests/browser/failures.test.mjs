// SPDX-License-Identifier: GPL-3.0-or-later
// The stand under bad conditions: whatever goes wrong, the page says what in
// the stand's language and never stays blank or hangs.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {facts, key, launch, openStand, serve, until, watchRun} from './support.mjs';

let browser;

before(async () => {
    browser = await launch('chrome');
});

after(async () => {
    await browser?.close();
});

/** A fresh context on a fresh server, both closed whatever the test does. */
async function withPage(serverOptions, fn) {
    const server = await serve(serverOptions);
    const context = await browser.createBrowserContext();
    try {
        await fn(await context.newPage(), server);
    } finally {
        await context.close();
        await server.stop();
    }
}

async function boxSays(page) {
    await until(() => page.evaluate(() => document.getElementById('box').open), 'a box', 25000);
    return page.evaluate(() => ({
        text: document.getElementById('box-text').textContent,
        title: document.getElementById('box-title').textContent,
        startDisabled: document.querySelector('button[data-action=start]').disabled,
    }));
}

describe('the model cannot run', () => {
    const cases = [
        {what: 'WebAssembly is missing', init: () => delete window.WebAssembly, missing: [], says: 'noWebAssembly'},
        {what: 'the module\'s glue answers 404', missing: ['kvarnel-model.js'], says: 'moduleFailed'},
        {what: 'the module\'s bytes answer 404', missing: ['kvarnel-model.wasm'], says: 'moduleFailed'},
        {what: 'the worker answers 404', missing: ['kvarnel-worker.js'], says: 'moduleFailed'},
        // A server that never answers: the page's deadline, shortened here.
        {what: 'the module\'s bytes never come', stalled: ['kvarnel-model.wasm'], says: 'moduleFailed', deadlines: {moduleMs: 3000}},
    ];
    for (const language of ['ru', 'en'])
        for (const c of cases) {
            it(`${c.what}: an error box in ${language}, the stand painted, no run possible`, () =>
                withPage({missing: c.missing, stalled: c.stalled}, async (page, server) => {
                    if (c.init) await page.evaluateOnNewDocument(c.init);
                    if (c.deadlines) await page.evaluateOnNewDocument((d) => (window.kvarnelDeadlines = d), c.deadlines);
                    const {painted, ready} = await openStand(page, server.url, {language});
                    assert.equal(typeof painted, 'number', 'the stand is painted');
                    assert.deepEqual(ready, {ok: false, reason: c.says});
                    const box = await boxSays(page);
                    assert.equal(box.text, facts.texts[language][c.says]);
                    assert.equal(box.title, facts.texts[language].boxError);
                    assert.equal(box.startDisabled, true);
                }));
        }
});

describe('the stand\'s facts cannot be loaded', () => {
    for (const c of [
        {what: 'they answer 404', missing: ['facts.json']},
        {what: 'they never come', stalled: ['facts.json'], deadlines: {fetchMs: 2000}},
    ])
        it(`${c.what}: the page says so in both languages`, () =>
            withPage({missing: c.missing, stalled: c.stalled}, async (page, server) => {
                if (c.deadlines) await page.evaluateOnNewDocument((d) => (window.kvarnelDeadlines = d), c.deadlines);
                const {ready} = await openStand(page, server.url);
                assert.deepEqual(ready, {ok: false, reason: 'facts'});
                const said = await page.evaluate(() => ({
                    text: document.querySelector('.bare[role=alert]')?.innerText ?? '',
                    langs: [...document.querySelectorAll('.bare p')].map((p) => p.lang),
                }));
                assert.deepEqual(said.langs, ['ru', 'en']);
                assert.match(said.text, /[а-я]/);
                assert.match(said.text, /[a-z]/);
            }));
});

describe('storage is refused', () => {
    it('the stand works and says that nothing is kept', () =>
        withPage({}, async (page, server) => {
            await page.evaluateOnNewDocument(() => {
                // Nothing remembered: the browser's language decides.
                Object.defineProperty(navigator, 'languages', {get: () => ['ru-RU', 'ru']});
                Object.defineProperty(navigator, 'language', {get: () => 'ru-RU'});
                const refuse = () => {
                    throw new DOMException('The operation is insecure.', 'SecurityError');
                };
                Object.defineProperty(window, 'localStorage', {get: refuse, configurable: true});
                Object.defineProperty(window, 'sessionStorage', {get: refuse, configurable: true});
                if (window.indexedDB) Object.defineProperty(window.indexedDB, 'open', {value: refuse, configurable: true});
                if (navigator.serviceWorker)
                    Object.defineProperty(navigator.serviceWorker, 'register', {value: () => Promise.reject(new DOMException('refused', 'SecurityError')), configurable: true});
            });
            const {ready} = await openStand(page, server.url);
            assert.deepEqual(ready, {ok: true});
            const status = await page.evaluate(() => ({hidden: document.getElementById('status').hidden, text: document.getElementById('status').textContent}));
            assert.deepEqual(status, {hidden: false, text: facts.texts.ru.storageRefused});
            // The language still switches, for this visit.
            await page.click('#language-key');
            await until(() => page.evaluate(() => window.kvarnelPage.language() === 'en'), 'English', 3000);
            assert.equal(await page.evaluate(() => document.getElementById('status').textContent), facts.texts.en.storageRefused);
            const seen = await watchRun(page, {start: () => page.click(key('start')), stop: () => page.click(key('stop'))});
            assert.ok(seen.size > 3);
        }));
});

describe('JavaScript is off', () => {
    it('the page says so in both languages', () =>
        withPage({}, async (page, server) => {
            await page.setJavaScriptEnabled(false);
            await page.goto(server.url, {waitUntil: 'load'});
            const text = await page.evaluate(() => document.body.innerText);
            assert.ok(text.includes(facts.texts.ru.scriptsBlocked), text);
            assert.ok(text.includes(facts.texts.en.scriptsBlocked), text);
        }));
});
