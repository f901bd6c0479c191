// SPDX-License-Identifier: GPL-3.0-or-later
// What every browser test shares: where the built site and the native
// programs are, the browsers, the stand opened and ready, and waits on
// conditions with deadlines.
import {existsSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join, resolve} from 'node:path';
import puppeteer from 'puppeteer-core';
import {startServer} from './server.mjs';

/** The built site: build/<preset>/web/site, named by ctest. */
export const SITE = resolve(process.env.KVARNEL_SITE || '../../build/release/web/site');
/** The native programs (kvarnel-sim, kvarnel-frames-reference). */
export const BIN = resolve(process.env.KVARNEL_BIN || '../../build/release/bin');

export const CHROMIUM = process.env.KVARNEL_CHROMIUM || '/usr/bin/chromium';
export const FIREFOX = process.env.KVARNEL_FIREFOX || '/usr/bin/firefox-esr';

if (!existsSync(join(SITE, 'index.html')) || !existsSync(join(SITE, 'facts.json')))
    throw new Error(`no built site at ${SITE}: build the kvarnel_site target, or set KVARNEL_SITE`);

export const facts = JSON.parse(readFileSync(join(SITE, 'facts.json'), 'utf8'));

/** A browser as the tests drive it; root has no sandbox to give up. */
export async function launch(which = 'chrome', {extraArgs = []} = {}) {
    if (which === 'firefox') {
        return puppeteer.launch({
            browser: 'firefox',
            protocol: 'webDriverBiDi',
            executablePath: FIREFOX,
            headless: true,
            extraPrefsFirefox: {'intl.accept_languages': 'ru-RU, ru'},
        });
    }
    const args = ['--lang=ru-RU', '--disable-gpu', '--no-first-run', '--no-default-browser-check', ...extraArgs];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    return puppeteer.launch({executablePath: CHROMIUM, headless: true, args, protocolTimeout: 120000});
}

/** The site served for one test file. */
export function serve(options) {
    return startServer(SITE, options);
}

/** Waits until `check` (a function of nothing, run in node) holds, or fails
 *  after `ms` naming `what`. */
export async function until(check, what, ms = 10000) {
    const end = Date.now() + ms;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
        await new Promise((ok) => setTimeout(ok, 25));
    }
}

/** Opens the stand and waits for it to be painted and its model ready. */
export async function openStand(page, url, {language = 'ru', width = 800, height = 600, deviceScaleFactor = 1} = {}) {
    await page.setViewport({width, height, deviceScaleFactor});
    await page.evaluateOnNewDocument((language) => {
        try {
            if (!localStorage.getItem('kvarnel.language')) localStorage.setItem('kvarnel.language', language);
        } catch (e) {
            // a test of refused storage
        }
    }, language);
    await page.goto(url, {waitUntil: 'load'});
    const painted = await page.evaluate(() => window.kvarnelPage.painted);
    const ready = await page.evaluate(() => window.kvarnelPage.ready);
    return {painted, ready};
}

/** A button of the stand by its action in facts.json. */
export function key(action) {
    return `button[data-action="${action}"]`;
}

/** What the chamber window shows now, as FNV-1a-64 of the last frame's bytes. */
export function lastFrameDigest(page) {
    return page.evaluate(() => {
        const frame = window.kvarnelPage.lastFrame();
        if (!frame) return null;
        let h = 0xcbf29ce484222325n;
        const prime = 0x100000001b3n;
        const mask = 0xffffffffffffffffn;
        for (const byte of frame.data) h = ((h ^ BigInt(byte)) * prime) & mask;
        return {pass: frame.pass, digest: h.toString(16).padStart(16, '0')};
    });
}

/** A run: `start` begins it, `stop` (if given) is called once the chamber
 *  has shown a few different frames; returns the distinct frames seen. */
export async function watchRun(page, {start, stop}) {
    const seen = new Set();
    await start();
    await until(() => page.evaluate(() => window.kvarnelPage.running()), 'the run to begin', 5000);
    await until(
        async () => {
            const frame = await lastFrameDigest(page);
            if (frame) seen.add(frame.digest);
            return seen.size > 3;
        },
        'frames to change in the chamber window',
        15000
    );
    if (stop) await stop();
    await until(async () => !(await page.evaluate(() => window.kvarnelPage.running())), 'the run to end', 20000);
    return seen;
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** What axe-core finds of impact serious or critical on the page as it is
 *  now: [{id, impact, nodes}], empty when nothing. */
export async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({content: axeSource});
    const found = await page.evaluate(async () => {
        const result = await window.axe.run(document, {resultTypes: ['violations']});
        return result.violations.map((v) => ({id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' '))}));
    });
    return found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}
