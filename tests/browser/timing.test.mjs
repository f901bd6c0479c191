// SPDX-License-Identifier: GPL-3.0-or-later
// The stand stays responsive during a run: the model works in its worker, so
// no main-thread task reaches 50 ms and a key press is answered on screen
// within 100 ms. A whole run at 50 Hz is measured and reported (its pace is
// the model's: 1501 passes of 5 ms).
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {launch, openStand, serve, until} from './support.mjs';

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

/** Records long tasks, event timing's entries, and for every key press the
 *  time from the event to the next animation frame after its handlers. */
function watchMainThread() {
    window.kvarnelWatch = {longTasks: [], keyLatencies: [], eventDurations: []};
    const watch = window.kvarnelWatch;
    try {
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) watch.longTasks.push({start: entry.startTime, duration: entry.duration});
        }).observe({type: 'longtask', buffered: true});
    } catch (e) {
        watch.noLongTaskApi = true;
    }
    try {
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries())
                if (entry.name === 'keydown' || entry.name === 'keyup' || entry.name === 'click')
                    watch.eventDurations.push({name: entry.name, duration: entry.duration, handled: entry.processingEnd - entry.startTime});
        }).observe({type: 'event', durationThreshold: 0, buffered: true});
    } catch (e) {
        watch.noEventTiming = true;
    }
    addEventListener(
        'keydown',
        (e) => {
            const pressed = e.timeStamp;
            // After every handler of this event: the next frame shows its effect.
            setTimeout(() => requestAnimationFrame(() => watch.keyLatencies.push(performance.now() - pressed)), 0);
        },
        true
    );
}

describe('a run at 50 Hz', () => {
    it('keeps every main-thread task under 50 ms and answers keys within 100 ms; reports its wall time', async (t) => {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.evaluateOnNewDocument(watchMainThread);
        const {ready} = await openStand(page, server.url, {width: 1280, height: 960});
        assert.deepEqual(ready, {ok: true});
        // Where the keys are, found before the run: while it goes on the test
        // only sends input, so that nothing of its own runs in the page.
        const centres = await page.evaluate(() =>
            Object.fromEntries(
                ['start', 'zone2'].map((action) => {
                    const r = document.querySelector(`button[data-action="${action}"]`).getBoundingClientRect();
                    return [action, [r.left + r.width / 2, r.top + r.height / 2]];
                })
            )
        );
        const beforeRun = await page.evaluate(() => performance.now());
        await page.mouse.click(...centres.start);
        await until(() => page.evaluate(() => window.kvarnelPage.running()), 'the run to begin', 5000);
        // Keys pressed while the run goes on: Tab moves the focus, which
        // repaints its frame; a box opens and Esc closes it.
        for (let i = 0; i < 6; i++) {
            await page.keyboard.press('Tab');
            await new Promise((ok) => setTimeout(ok, 150));
        }
        await page.mouse.click(...centres.zone2);
        await until(() => page.evaluate(() => document.getElementById('box').open), 'the box', 3000);
        await page.keyboard.press('Escape');
        await until(async () => !(await page.evaluate(() => window.kvarnelPage.running())), 'the run to end', 30000);
        const watched = await page.evaluate((since) => {
            const w = window.kvarnelWatch;
            return {
                longTasks: w.longTasks.filter((l) => l.start >= since),
                keyLatencies: w.keyLatencies,
                eventDurations: w.eventDurations,
                noLongTaskApi: !!w.noLongTaskApi,
                runMs: window.kvarnelPage.runMs(),
                passes: window.kvarnelPage.state()?.passes,
            };
        }, beforeRun);
        const longest = watched.longTasks.reduce((m, l) => Math.max(m, l.duration), 0);
        const slowestKey = Math.max(...watched.keyLatencies);
        const slowestEvent = watched.eventDurations.reduce((m, e) => Math.max(m, e.duration), 0);
        const slowestHandled = watched.eventDurations.reduce((m, e) => Math.max(m, e.handled), 0);
        t.diagnostic(`run wall time: ${watched.runMs?.toFixed(0)} ms for 1501 passes (1501 x 5 ms = 7505 ms)`);
        t.diagnostic(`long tasks during the run: ${watched.longTasks.length}${watched.longTasks.length ? `, longest ${longest.toFixed(0)} ms` : ' (none reached 50 ms)'}`);
        t.diagnostic(`key press to the next frame after its handlers: slowest ${slowestKey.toFixed(1)} ms of ${watched.keyLatencies.length}`);
        t.diagnostic(`event timing: input to handled, slowest ${slowestHandled.toFixed(1)} ms; to the next presented frame, slowest ${slowestEvent.toFixed(0)} ms of ${watched.eventDurations.length} events`);
        assert.equal(watched.noLongTaskApi, false, 'the Long Tasks API is there to watch');
        assert.deepEqual(watched.longTasks, [], 'no main-thread task of 50 ms or more');
        assert.equal(watched.keyLatencies.length, 7, 'every key press was seen (six Tabs and Esc)');
        assert.ok(slowestKey < 100, `a key press answered in ${slowestKey} ms`);
        // The time to a presented frame is reported, not held: headless
        // Chromium hands presentation feedback over in late batches.
        assert.ok(watched.eventDurations.length >= 8, 'event timing saw the presses');
        assert.ok(slowestHandled < 100, `an event waited and ran ${slowestHandled} ms`);
        await context.close();
    });
});
