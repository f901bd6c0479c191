#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Finishes an assembled site folder (node only, no packages):
//   - fills the page's <noscript> with both languages' words from facts.json;
//   - writes manifest.webmanifest from manifest.webmanifest.in (the stand's
//     banner as its description, the icons the folder holds);
//   - stamps sw.js with the site's version, a hash of every file it keeps,
//     and the list of those it keeps at once (not the stand pictures painted
//     at twice the resolution: screens that want them fetch them, and the
//     worker keeps them then);
//   - writes kvarnel.html: the whole stand in one file (styles, script, facts,
//     the 1:1 pictures as data: URLs, the worker, the module's glue and its
//     bytes), which works when opened from the disk with no network. The
//     finer pictures stay out of it: they would more than double its size.
// Usage: node build-site.mjs SITE_DIR
import {createHash} from 'node:crypto';
import {existsSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {basename, join, relative, sep} from 'node:path';

const PAGE_ONLY = new Set(['kvarnel.html', 'sw.js']);
/** Kept by the service worker once fetched, not on installing it: the first
 *  visit stays small, and only screens of high density ask for them (the
 *  finer pictures), or the laboratory (its readings' sheets). */
const KEPT_WHEN_FETCHED = /@2x\.png$|^lab-readings.*\.png$/;

function fail(message) {
    process.stderr.write(`build-site: ${message}\n`);
    process.exit(1);
}

function escapeHtml(s) {
    return String(s).replace(/[&<>"']/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'})[c]);
}

/** JSON that may stand inside a <script> element whatever its strings hold. */
function scriptJson(value) {
    return JSON.stringify(value).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
}

/** Every file under `dir`, as paths relative to it with forward slashes, sorted. */
function listFiles(dir) {
    const found = [];
    const walk = (at) => {
        for (const name of readdirSync(at)) {
            const path = join(at, name);
            const info = statSync(path);
            if (info.isDirectory()) walk(path);
            else if (info.isFile()) found.push(relative(dir, path).split(sep).join('/'));
        }
    };
    walk(dir);
    return found.sort();
}

/** Replaces exactly one match of `pattern` in `text`, or fails naming `what`. */
function replaceOnce(text, pattern, replacement, what) {
    let count = 0;
    const result = text.replace(pattern, (...args) => {
        count += 1;
        return typeof replacement === 'function' ? replacement(...args) : replacement;
    });
    if (count !== 1) fail(`${what}: expected one place, found ${count}`);
    return result;
}

const site = process.argv[2];
if (!site || process.argv.length !== 3) fail('usage: build-site.mjs SITE_DIR');
if (!existsSync(join(site, 'index.html'))) fail(`${site} holds no index.html`);
const read = (name) => readFileSync(join(site, name));
const readText = (name) => readFileSync(join(site, name), 'utf8');

let facts;
try {
    facts = JSON.parse(readText('facts.json'));
} catch (e) {
    fail(`facts.json: ${e.message}`);
}
const texts = facts.texts || {};
for (const language of ['ru', 'en'])
    if (!texts[language] || !texts[language].scriptsBlocked) fail(`facts.json has no ${language} text for a page without scripts`);

// ---- The page without scripts ------------------------------------------------
let index = readText('index.html');
const noscript =
    '<div class="bare" role="alert">' +
    ['ru', 'en'].map((language) => `<p lang="${language}">${escapeHtml(texts[language].scriptsBlocked)}</p>`).join('') +
    '</div>';
index = replaceOnce(index, /<noscript>[\s\S]*?<\/noscript>/, `<noscript>${noscript}</noscript>`, 'index.html <noscript>');
writeFileSync(join(site, 'index.html'), index);

// ---- The manifest ------------------------------------------------------------
const icons = listFiles(site)
    .map((file) => /^icons\/kvarnel-(\d+)\.png$/.exec(file))
    .filter(Boolean)
    .map((m) => ({file: m[0], size: Number(m[1])}))
    .sort((a, b) => a.size - b.size);
if (existsSync(join(site, 'manifest.webmanifest.in'))) {
    const manifest = JSON.parse(readText('manifest.webmanifest.in'));
    manifest.description = (texts.ru && texts.ru.banner) || manifest.description;
    manifest.icons = icons.map((icon) => ({src: icon.file, sizes: `${icon.size}x${icon.size}`, type: 'image/png', purpose: 'any'}));
    writeFileSync(join(site, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');
    rmSync(join(site, 'manifest.webmanifest.in'));
}

// ---- The version and the service worker's list -------------------------------
const kept = listFiles(site).filter((file) => !PAGE_ONLY.has(file) && !file.endsWith('.in'));
const hash = createHash('sha256');
for (const file of kept) {
    hash.update(file + '\0');
    hash.update(read(file));
    hash.update('\0');
}
const version = hash.digest('hex').slice(0, 16);
const atOnce = kept.filter((file) => !KEPT_WHEN_FETCHED.test(file));
if (existsSync(join(site, 'sw.js'))) {
    let sw = readText('sw.js');
    sw = replaceOnce(sw, /^const VERSION = '[^'\n]*';$/m, `const VERSION = '${version}';`, 'sw.js VERSION');
    sw = replaceOnce(sw, /^const FILES = \[[^\n]*\];$/m, `const FILES = ${JSON.stringify(['./', ...atOnce])};`, 'sw.js FILES');
    writeFileSync(join(site, 'sw.js'), sw);
}

// ---- The page as one file ----------------------------------------------------
const dataUrl = (file, type) => `data:${type};base64,${read(file).toString('base64')}`;
const pictures = {};
for (const name of Object.values(facts.pictures || {})) {
    if (!existsSync(join(site, name))) fail(`facts.json names the picture ${name}, which the site lacks`);
    pictures[name] = dataUrl(name, 'image/png');
}
for (const name of ['kvarnel-page.js', 'kvarnel-worker.js', 'kvarnel-model.js', 'kvarnel-model.wasm', 'kvarnel.css', 'kvarnel-analysis.js', 'kvarnel-analysis-worker.js'])
    if (!existsSync(join(site, name))) fail(`the site lacks ${name}`);

const css = readText('kvarnel.css');
const pageScript = readText('kvarnel-page.js');
if (/<\/style/i.test(css)) fail('kvarnel.css holds "</style"');
if (/<\/script|<!--/i.test(pageScript)) fail('kvarnel-page.js holds "</script" or "<!--"');
const bundle = {
    facts,
    pictures,
    worker: readText('kvarnel-worker.js'),
    // A data: URL: Chrome refuses a worker started from a Blob URL on a page
    // opened from the disk to import a second Blob URL, but takes this.
    module: dataUrl('kvarnel-model.js', 'text/javascript'),
    wasm: read('kvarnel-model.wasm').toString('base64'),
    analysisWorker: readText('kvarnel-analysis-worker.js'),
};
// Turns the bundle into what the page expects of kvarnel.html: the worker as
// a Blob URL, the module's glue as a data: URL, its bytes ready to hand over.
const bootScript = `(function () {
  'use strict';
  var holder = document.getElementById('kvarnel-bundle');
  var bundle = JSON.parse(holder.textContent);
  holder.remove();
  var binary = atob(bundle.wasm);
  var bytes = new Uint8Array(binary.length);
  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  var url = function (text) { return URL.createObjectURL(new Blob([text], {type: 'text/javascript'})); };
  window.kvarnelBoot = {
    facts: bundle.facts,
    files: bundle.pictures,
    workerUrl: url(bundle.worker),
    moduleUrl: bundle.module,
    wasmBytes: bytes.buffer,
    analysisWorkerUrl: url(bundle.analysisWorker)
  };
})();`;

let single = index;
single = replaceOnce(single, /[ \t]*<link rel="manifest"[^>]*>\n?/, '', 'index.html manifest link');
single = replaceOnce(single, /[ \t]*<link rel="preload"[^>]*>\n?/, '', 'index.html preload link');
const smallest = icons.find((icon) => icon.size >= 32) || icons[0];
single = replaceOnce(
    single,
    /<link rel="icon"[^>]*>/,
    smallest ? `<link rel="icon" type="image/png" href="${dataUrl(smallest.file, 'image/png')}">` : '',
    'index.html icon link'
);
single = replaceOnce(single, /<link rel="stylesheet" href="kvarnel.css">/, () => `<style>\n${css}</style>`, 'index.html stylesheet');
single = replaceOnce(single, /[ \t]*<script src="kvarnel-page.js" defer><\/script>\n?/, '', 'index.html page script');
// The laboratory's analysis, after the page's script whose services it uses.
const analysisScript = readText('kvarnel-analysis.js');
if (/<\/script|<!--/i.test(analysisScript)) fail('kvarnel-analysis.js holds "</script" or "<!--"');
single = replaceOnce(single, /[ \t]*<script src="kvarnel-analysis.js" defer><\/script>\n?/, '', 'index.html analysis script');
single = replaceOnce(
    single,
    /<\/body>/,
    () =>
        `<script type="application/json" id="kvarnel-bundle">${scriptJson(bundle)}</script>\n` +
        `<script>\n${bootScript}\n</script>\n<script>\n${pageScript}</script>\n` +
        `<script>\n${analysisScript}</script>\n</body>`,
    'index.html </body>'
);
// The laboratory's journal, links and chart page, after the page's script.
const journalScript = readText('kvarnel-journal.js');
if (/<\/script|<!--/i.test(journalScript)) fail('kvarnel-journal.js holds "</script" or "<!--"');
single = replaceOnce(single, /[ \t]*<script src="kvarnel-journal.js" defer><\/script>\n?/, '', 'index.html journal script');
single = replaceOnce(single, /<\/body>/, () => `<script>\n${journalScript}</script>\n</body>`, 'index.html </body> (journal)');
writeFileSync(join(site, 'kvarnel.html'), single);

process.stdout.write(`build-site: ${basename(site)} version ${version}, ${atOnce.length} files kept offline at once, ${kept.length - atOnce.length} once fetched, kvarnel.html ${Math.round(single.length / 1024)} KiB\n`);
