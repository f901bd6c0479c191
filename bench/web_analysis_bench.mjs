// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's analysis in headless Chromium beside kvarnel-sim: the wall
// time of a grade-efficiency series at the start settings through the page's
// analysis hook (the workers' modules loaded, the runs counted, the table
// made), with 2 workers and with 1, and `kvarnel-sim efficiency` with as
// many jobs. Prints "name value unit" lines.
//   node bench/web_analysis_bench.mjs BUILD/web/site BUILD/bin [--runs N] [--repeat K]
// puppeteer-core comes from tests/browser's packages (npm ci there).
import {execFileSync} from 'node:child_process';
import {createRequire} from 'node:module';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : fallback);
const [siteArg, binArg] = args;
const runs = option('--runs', 1000);
const repeat = option('--repeat', 3);
if (!siteArg || !binArg || !(runs >= 10) || !(repeat >= 1)) {
    process.stderr.write('usage: node web_analysis_bench.mjs SITE_DIR BIN_DIR [--runs N] [--repeat K]\n');
    process.exit(2);
}
const site = resolve(siteArg);
const sim = join(resolve(binArg), 'kvarnel-sim');

const browserTests = new URL('../tests/browser/', import.meta.url);
const puppeteer = (await import(pathToFileURL(createRequire(new URL('package.json', browserTests)).resolve('puppeteer-core')).href)).default;
const {startServer} = await import(new URL('server.mjs', browserTests).href);

const figure = (name, value, unit) => process.stdout.write(`${name} ${Number(value.toPrecision(4))} ${unit}\n`);
const median = (values) => {
    const v = [...values].sort((a, b) => a - b);
    return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const noon = 12 * 3600000;

const server = await startServer(site);
const chromiumArgs = ['--disable-gpu', '--no-first-run', '--no-default-browser-check'];
if (process.getuid && process.getuid() === 0) chromiumArgs.push('--no-sandbox');
const browser = await puppeteer.launch({
    executablePath: process.env.KVARNEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    protocolTimeout: 600000,
});
try {
    const page = await browser.newPage();
    await page.goto(server.url + '?lab', {waitUntil: 'load'});
    const ready = await page.evaluate(() => window.kvarnelPage.ready);
    if (!ready.ok) throw new Error(`the stand is not ready: ${ready.reason}`);
    let csv = null;
    for (const workers of [2, 1]) {
        const ms = [];
        for (let i = 0; i < repeat; i++) {
            const out = await page.evaluate((runs, workers, start) => window.kvarnelPage.analysis.run({runs, workers, startMsOfDay: start}), runs, workers, noon);
            if (csv !== null && out.csv !== csv) throw new Error('the CSV differs between worker counts');
            csv = out.csv;
            ms.push(out.ms);
        }
        figure(`web_analysis_${runs}_runs_${workers}_workers_ms`, median(ms), 'ms');
    }
    for (const jobs of [2, 1]) {
        const ms = [];
        for (let i = 0; i < repeat; i++) {
            const t0 = performance.now();
            const out = execFileSync(sim, ['efficiency', '--csv', '--runs', String(runs), '--start', '12:00:00.000', '--jobs', String(jobs)], {encoding: 'utf8'});
            ms.push(performance.now() - t0);
            if (out !== csv) throw new Error('the page\'s CSV is not the simulator\'s');
        }
        figure(`native_efficiency_${runs}_runs_${jobs}_jobs_ms`, median(ms), 'ms');
    }
} finally {
    await browser.close();
    await server.stop();
}
