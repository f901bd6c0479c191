// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's analysis: grade efficiency over many runs at the stand's
// settings, as `kvarnel-sim efficiency` makes it. The runs are shared among
// Web Workers (kvarnel-analysis-worker.js), each with a module of its own, in
// small batches handed to whichever worker is free; their tallies are whole
// counts, so the sum, and with it the table, does not depend on how many
// workers there are. The table is made by the simulator's code in the module;
// this script only paints its curves and offers its CSV.
'use strict';

(function kvarnelAnalysis() {
    const stand = window.kvarnelPage;
    if (!stand) return;

    const MIN_RUNS = 10;
    const MAX_RUNS = 10000;
    const DEFAULT_RUNS = 1000;
    const MAX_WORKERS = 8;
    const PASS_MS = 5; // the simulator's default pass length
    const MS_PER_DAY = 86400000;
    const CSV_FILE = 'kvarnel-efficiency.csv';
    // As the simulator's plot draws the zones: hopper I to the outlet.
    const ZONE_COLORS = ['#1f5fa8', '#e07b10', '#2e9a3a', '#707070'];
    const IDEAL_COLOR = 'rgba(22, 68, 120, 0.6)';
    const CUT_COLOR = '#c02020';

    const el = (id) => document.getElementById(id);
    const dialog = el('analysis');
    if (!dialog) return;
    const text = (key) => stand.text(key);

    // The view's own layout; the box itself is the stand's (.box).
    const style = document.createElement('style');
    style.textContent = `
.analysis { width: min(680px, 96vw); max-height: 98vh; font: 13px/1.4 var(--box-font); }
.analysis-body { padding: 8px 12px 0; }
.analysis-fields { display: flex; flex-wrap: wrap; gap: 6px 28px; }
.analysis-field { display: flex; flex-direction: column; gap: 2px; margin: 0; }
.analysis input { width: 12em; padding: 2px 4px; border: 1px solid #767676; background: #fff; color: #000; font: 13px/1.3 var(--box-font); }
.analysis input:focus { outline: 2px solid var(--highlight); outline-offset: 0; }
.analysis input[aria-invalid="true"] { border-color: #b01010; }
.analysis-hint { color: #3d3d3d; }
.analysis-error { color: #a00000; font-weight: bold; max-width: 30em; }
.analysis-run { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; margin-top: 8px; }
.analysis .push { position: relative; height: 26px; min-width: 90px; padding: 0 10px; font: 13px/1 var(--box-font); }
.analysis progress { width: 180px; height: 14px; }
.analysis-status { min-height: 1.4em; margin: 6px 0 0; }
.analysis-command { margin: 2px 0 0; color: #333; font-size: 11px; overflow-wrap: anywhere; }
.analysis-plot { display: block; max-width: 100%; height: auto; margin-top: 6px; border: 1px solid #b4b4b4; }
.analysis-plot[hidden] { display: none; }
.analysis-keys { gap: 8px; }
`;
    document.head.append(style);
    const fill = (format, ...values) => values.reduce((s, v, i) => s.split('%' + (i + 1)).join(String(v)), format);

    const view = {
        key: null, // the key in the laboratory's menu
        back: null, // where the focus goes when the view closes
        series: null, // the series in progress: {cancel}
        result: null, // {csv, plot, runs, startMs, settings, workers, ms}
        status: null, // [text key, ...values] of the status line
        progress: [0, 0], // runs done and runs of the last series
    };

    // ---- Numbers and times ----------------------------------------------------------

    const pad = (n, width) => String(n).padStart(width, '0');

    /** HH:MM:SS.mmm, as `kvarnel-sim efficiency --start` takes it. */
    function formatTime(ms) {
        const t = ((Math.floor(ms) % MS_PER_DAY) + MS_PER_DAY) % MS_PER_DAY;
        return `${pad(Math.floor(t / 3600000), 2)}:${pad(Math.floor(t / 60000) % 60, 2)}:${pad(Math.floor(t / 1000) % 60, 2)}.${pad(t % 1000, 3)}`;
    }

    /** The millisecond of the day, or null for anything the simulator refuses. */
    function parseTime(s) {
        const m = /^(\d{2}):(\d{2}):(\d{2})\.(\d{3})$/.exec(String(s).trim());
        if (!m) return null;
        const [h, min, sec, ms] = m.slice(1).map(Number);
        if (h > 23 || min > 59 || sec > 59) return null;
        return ((h * 60 + min) * 60 + sec) * 1000 + ms;
    }

    /** The number of runs, or null. Spaces between digit groups are allowed. */
    function parseRuns(s) {
        const t = String(s).replace(/[\s\u00a0\u202f]/g, '');
        if (!/^\d{1,6}$/.test(t)) return null;
        const n = Number(t);
        return n >= MIN_RUNS && n <= MAX_RUNS ? n : null;
    }

    function decimal(value, decimals) {
        return value.toFixed(decimals).replace('.', text('decimalMark') || '.');
    }

    // ---- The series ---------------------------------------------------------------

    function workerUrl() {
        const boot = window.kvarnelBoot;
        return boot && boot.analysisWorkerUrl ? boot.analysisWorkerUrl : 'kvarnel-analysis-worker.js';
    }

    /** The stand's settings under kv_apply's keys. */
    function currentSettings() {
        const s = stand.state() || {};
        const settings = {};
        for (const key of ['liquid', 'density', 'frequency', 'diameterMm', 'flow', 'drag'])
            if (s[key] !== undefined) settings[key] = s[key];
        return settings;
    }

    /** Runs 0 .. runs-1 from startMsOfDay in `workers` workers; resolves with
     *  {csv, plot, start}; `cancel()` ends it at once (rejects, cancelled). */
    function runSeries({runs, workers, startMsOfDay, settings, onProgress}) {
        const started = [];
        let cancel = () => {};
        const promise = new Promise((resolve, reject) => {
            const sum = [];
            let next = 0;
            let done = 0;
            let over = false;
            const count = Math.max(1, Math.min(workers, runs));
            // Batches small enough that the bar moves and the workers end
            // together, large enough that handing them out costs nothing.
            const batch = Math.max(1, Math.min(16, Math.ceil(runs / (count * 16))));
            const finish = (error, value) => {
                if (over) return;
                over = true;
                for (const w of started) w.terminate();
                if (error) reject(error);
                else resolve(value);
            };
            cancel = () => {
                const e = new Error('cancelled');
                e.cancelled = true;
                finish(e);
            };
            const give = (w) => {
                if (next >= runs) return;
                const first = next;
                const n = Math.min(batch, runs - first);
                next += n;
                w.postMessage({type: 'tally', startMsOfDay, passMs: PASS_MS, first, count: n});
            };
            const add = (tallies) => {
                tallies.forEach((row, s) => {
                    if (!sum[s]) sum[s] = [0, 0, 0, 0, 0];
                    row.forEach((v, i) => (sum[s][i] += v));
                });
            };
            for (let i = 0; i < count; i++) {
                let w;
                try {
                    w = new Worker(workerUrl());
                } catch (e) {
                    return finish(e);
                }
                started.push(w);
                w.onerror = (e) => {
                    if (e && e.preventDefault) e.preventDefault();
                    finish(new Error((e && e.message) || 'the analysis worker failed'));
                };
                w.onmessage = (e) => {
                    if (over) return;
                    const m = e.data || {};
                    if (m.type === 'ready') return give(w);
                    if (m.type === 'error') return finish(new Error(m.message));
                    if (m.type === 'tally') {
                        add(m.tallies);
                        done += m.count;
                        if (onProgress) onProgress(done, runs);
                        if (done === runs) {
                            started[0].postMessage({type: 'report', tallies: sum, runs, startMsOfDay, passMs: PASS_MS});
                        } else {
                            give(w);
                        }
                        return;
                    }
                    if (m.type === 'report') finish(null, {csv: m.csv, plot: m.plot, start: m.start});
                };
                const source = stand.moduleSource();
                const init = {type: 'init', moduleUrl: source.moduleUrl, settings};
                if (source.wasmBytes) init.wasmBytes = source.wasmBytes;
                else init.wasmUrl = source.wasmUrl;
                w.postMessage(init, init.wasmBytes ? [init.wasmBytes] : []);
            }
        });
        return {promise, cancel: () => cancel()};
    }

    // ---- The view ---------------------------------------------------------------------

    const runsInput = el('analysis-runs');
    const startInput = el('analysis-start');
    const startKey = el('analysis-go');
    const cancelKey = el('analysis-cancel');
    const downloadKey = el('analysis-download');
    const progress = el('analysis-progress');
    const canvas = el('analysis-plot');

    function say(id, key, ...values) {
        el(id).textContent = fill(text(key), ...values);
    }

    function setStatus(key, ...values) {
        view.status = key ? [key, ...values] : null;
        el('analysis-status').textContent = key ? fill(text(key), ...values) : '';
    }

    function showError(input, errorId, key) {
        const error = el(errorId);
        error.textContent = key ? text(key) : '';
        error.hidden = !key;
        if (key) input.setAttribute('aria-invalid', 'true');
        else input.removeAttribute('aria-invalid');
    }

    /** The bar and its words; before any series it stands empty and says nothing. */
    function setProgress(done, total) {
        view.progress = [done, total];
        progress.max = Math.max(1, total);
        progress.value = done;
        const words = total ? fill(text('analysisProgressValue'), done, total) : '';
        if (words) progress.setAttribute('aria-valuetext', words);
        else progress.removeAttribute('aria-valuetext');
        el('analysis-progress-value').textContent = words;
    }

    function command(runs, startMs, settings) {
        const s = settings;
        const options = [`--runs ${runs}`, `--start ${formatTime(startMs)}`];
        if (s.liquid !== undefined) options.push(`--liquid ${s.liquid}`);
        if (s.density !== undefined) options.push(`--density ${s.density}`);
        if (s.frequency !== undefined) options.push(`--frequency ${s.frequency}`);
        if (s.diameterMm !== undefined) options.push(`--max-diameter ${s.diameterMm}`);
        if (s.flow !== undefined) options.push(`--flow ${s.flow}`);
        if (s.drag !== undefined) options.push(`--drag ${s.drag}`);
        return `kvarnel-sim efficiency --csv ${options.join(' ')}`;
    }

    function sayTexts() {
        if (view.key) {
            view.key.textContent = text('analysis');
            view.key.setAttribute('aria-description', text('analysisDescription'));
        }
        say('analysis-title', 'analysisTitle');
        say('analysis-runs-label', 'analysisRuns');
        say('analysis-runs-hint', 'analysisRunsHint');
        say('analysis-start-label', 'analysisStartTime');
        say('analysis-start-hint', 'analysisStartHint');
        say('analysis-progress-label', 'analysisProgress');
        startKey.textContent = text('analysisStart');
        cancelKey.textContent = text('analysisCancel');
        downloadKey.textContent = text('analysisDownload');
        el('analysis-close').textContent = text('close');
        if (!el('analysis-runs-error').hidden) showError(runsInput, 'analysis-runs-error', 'analysisRunsBad');
        if (!el('analysis-start-error').hidden) showError(startInput, 'analysis-start-error', 'analysisStartBad');
        if (view.status) setStatus(...view.status);
        setProgress(...view.progress);
        drawResult();
    }

    function setRunning(running) {
        startKey.disabled = running;
        cancelKey.disabled = !running;
        runsInput.disabled = running;
        startInput.disabled = running;
        downloadKey.disabled = running || !view.result;
    }

    /** A series from the view or the test hook; resolves with the result,
     *  rejects when cancelled or failed. */
    function begin({runs, workers, startMsOfDay}) {
        if (view.series) return Promise.reject(new Error('an analysis is in progress'));
        const settings = currentSettings();
        const count = Math.max(1, Math.min(MAX_WORKERS, workers || navigator.hardwareConcurrency || 2, runs));
        const t0 = performance.now();
        view.result = null;
        clearResult();
        setRunning(true);
        setProgress(0, runs);
        setStatus('analysisRunning', runs, count);
        el('analysis-command').textContent = command(runs, startMsOfDay, settings);
        // The view shows the series it runs, whoever began it.
        runsInput.value = String(runs);
        startInput.value = formatTime(startMsOfDay);
        showError(runsInput, 'analysis-runs-error', null);
        showError(startInput, 'analysis-start-error', null);
        const series = runSeries({runs, workers: count, startMsOfDay, settings, onProgress: (done) => setProgress(done, runs)});
        view.series = series;
        const focusWasOnCancel = () => document.activeElement === cancelKey;
        return series.promise.then(
            (out) => {
                const ms = performance.now() - t0;
                const hadFocus = focusWasOnCancel();
                view.series = null;
                view.result = {...out, runs, startMs: startMsOfDay, settings, workers: count, ms};
                setRunning(false);
                setStatus('analysisDone', runs, decimal(ms / 1000, 1));
                drawResult();
                if (hadFocus) downloadKey.focus();
                return {csv: out.csv, ms};
            },
            (error) => {
                const hadFocus = focusWasOnCancel();
                view.series = null;
                setRunning(false);
                if (error && error.cancelled) setStatus('analysisCancelled');
                else setStatus('analysisFailed', (error && error.message) || String(error));
                if (dialog.open && (hadFocus || !dialog.contains(document.activeElement))) startKey.focus();
                throw error;
            }
        );
    }

    function startFromView() {
        const runs = parseRuns(runsInput.value);
        const startMs = parseTime(startInput.value);
        showError(runsInput, 'analysis-runs-error', runs === null ? 'analysisRunsBad' : null);
        showError(startInput, 'analysis-start-error', startMs === null ? 'analysisStartBad' : null);
        if (runs === null) return runsInput.focus();
        if (startMs === null) return startInput.focus();
        cancelKey.disabled = false;
        cancelKey.focus();
        begin({runs, workers: navigator.hardwareConcurrency || 2, startMsOfDay: startMs}).catch(() => {});
    }

    function cancelSeries() {
        if (view.series) view.series.cancel();
    }

    function download() {
        if (!view.result) return;
        const blob = new Blob([view.result.csv], {type: 'text/csv'});
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = CSV_FILE;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    }

    function open() {
        stand.closeLabMenu();
        view.back = document.activeElement;
        if (!startInput.value || parseTime(startInput.value) === null) startInput.value = formatTime(Date.now() % MS_PER_DAY);
        if (!runsInput.value) runsInput.value = String(DEFAULT_RUNS);
        sayTexts();
        if (!dialog.open) {
            if (typeof dialog.showModal === 'function') dialog.showModal();
            else dialog.setAttribute('open', '');
        }
        (view.series ? cancelKey : runsInput).focus();
    }

    dialog.addEventListener('close', () => {
        // A series goes on only while its view is open.
        cancelSeries();
        const back = view.back;
        view.back = null;
        if (back && document.contains(back) && !back.disabled) back.focus();
    });
    el('analysis-form').addEventListener('submit', (e) => {
        e.preventDefault();
        if (!view.series) startFromView();
    });
    cancelKey.addEventListener('click', cancelSeries);
    downloadKey.addEventListener('click', download);
    el('analysis-close').addEventListener('click', () => dialog.close());

    // ---- The plot --------------------------------------------------------------------

    function clearResult() {
        const ctx = canvas.getContext('2d');
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, canvas.width, canvas.height);
        canvas.hidden = true;
        el('analysis-table').hidden = true;
        el('analysis-table-body').textContent = '';
    }

    function drawResult() {
        const r = view.result;
        if (!r) return;
        const plot = r.plot;
        const cssWidth = 640;
        const cssHeight = 340;
        const dpr = Math.max(1, window.devicePixelRatio || 1);
        canvas.width = Math.round(cssWidth * dpr);
        canvas.height = Math.round(cssHeight * dpr);
        canvas.style.width = cssWidth + 'px';
        canvas.hidden = false;
        const ctx = canvas.getContext('2d');
        ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, cssWidth, cssHeight);

        const font = '12px "DejaVu Sans", Verdana, sans-serif';
        const note = plot.cutSizeUm !== null ? fill(text('analysisCutSize'), plot.cutSizeUm) : text('analysisNoCutSize');
        const legend = [1, 2, 3, 4].map((zone, z) => ({name: text('zoneCaption' + zone), color: ZONE_COLORS[z], width: 3.5 - 0.7 * z}));
        legend.push({name: text('analysisIdeal'), color: IDEAL_COLOR, width: 1.5, dash: [6, 4]});
        if (plot.cutSizeUm !== null) legend.push({name: text('analysisCutLine'), color: CUT_COLOR, width: 1.5, dash: [2, 3]});
        ctx.font = font;
        let legendRows = 1;
        let at = 20;
        for (const entry of legend) {
            const w = 32 + ctx.measureText(entry.name).width + 22;
            if (at > 20 && at + w > cssWidth - 10) {
                legendRows += 1;
                at = 20;
            }
            entry.x = at;
            entry.row = legendRows - 1;
            at += w;
        }
        const legendTop = cssHeight - 10 - legendRows * 20;
        for (const entry of legend) entry.y = legendTop + 10 + entry.row * 20;
        const area = {left: 56, top: 34, right: cssWidth - 14, bottom: legendTop - 44};
        const d = plot.diameterUm;
        const xLow = -20;
        const xHigh = (d.length ? d[d.length - 1] : 0) + 20;
        const x = (v) => area.left + ((v - xLow) / (xHigh - xLow)) * (area.right - area.left);
        const y = (v) => area.bottom - ((v + 3) / 106) * (area.bottom - area.top);

        ctx.fillStyle = '#000';
        ctx.font = 'bold 13px "DejaVu Sans", Verdana, sans-serif';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'top';
        ctx.fillText(fill(text('analysisPlotTitle'), r.runs, formatTime(r.startMs)), cssWidth / 2, 8);

        // Grid and axes.
        ctx.font = font;
        ctx.lineWidth = 1;
        ctx.strokeStyle = '#dddddd';
        ctx.fillStyle = '#000';
        ctx.textBaseline = 'middle';
        ctx.textAlign = 'right';
        for (let v = 0; v <= 100; v += 10) {
            ctx.beginPath();
            ctx.moveTo(area.left, y(v) + 0.5);
            ctx.lineTo(area.right, y(v) + 0.5);
            ctx.stroke();
            ctx.fillText(String(v), area.left - 6, y(v));
        }
        ctx.textAlign = 'center';
        ctx.textBaseline = 'top';
        const step = xHigh - xLow > 800 ? 160 : 80;
        for (let v = 0; v <= xHigh; v += step) {
            ctx.beginPath();
            ctx.moveTo(x(v) + 0.5, area.top);
            ctx.lineTo(x(v) + 0.5, area.bottom);
            ctx.stroke();
            ctx.fillText(String(v), x(v), area.bottom + 5);
        }
        ctx.strokeStyle = '#444';
        ctx.strokeRect(area.left + 0.5, area.top + 0.5, area.right - area.left, area.bottom - area.top);
        ctx.fillText(text('analysisAxisDiameter'), (area.left + area.right) / 2, area.bottom + 22);
        ctx.save();
        ctx.translate(14, (area.top + area.bottom) / 2);
        ctx.rotate(-Math.PI / 2);
        ctx.textBaseline = 'middle';
        ctx.fillText(text('analysisAxisShare'), 0, 0);
        ctx.restore();

        ctx.save();
        ctx.beginPath();
        ctx.rect(area.left, area.top, area.right - area.left, area.bottom - area.top);
        ctx.clip();
        // The ideal chamber first and thinner, so that it never hides the
        // model's hopper I where the two agree.
        ctx.strokeStyle = IDEAL_COLOR;
        ctx.lineWidth = 1.5;
        ctx.setLineDash([6, 4]);
        ctx.beginPath();
        plot.ideal.forEach((v, i) => (i ? ctx.lineTo(x(d[i]), y(v)) : ctx.moveTo(x(d[i]), y(v))));
        ctx.stroke();
        ctx.setLineDash([]);
        plot.zones.forEach((shares, z) => {
            // Each zone narrower than the one before, so that a zone drawn
            // over an equal one leaves it showing on both sides.
            ctx.strokeStyle = ZONE_COLORS[z];
            ctx.fillStyle = ZONE_COLORS[z];
            ctx.lineWidth = 3.5 - 0.7 * z;
            ctx.beginPath();
            let drawing = false;
            shares.forEach((v, i) => {
                if (v === null) return;
                if (drawing) ctx.lineTo(x(d[i]), y(v));
                else ctx.moveTo(x(d[i]), y(v));
                drawing = true;
            });
            ctx.stroke();
            shares.forEach((v, i) => {
                if (v === null) return;
                ctx.beginPath();
                ctx.arc(x(d[i]), y(v), 4.5 - 0.8 * z, 0, 2 * Math.PI);
                ctx.fill();
            });
        });
        if (plot.cutSizeUm !== null) {
            ctx.strokeStyle = CUT_COLOR;
            ctx.lineWidth = 1.5;
            ctx.setLineDash([2, 3]);
            ctx.beginPath();
            ctx.moveTo(x(plot.cutSizeUm), area.top);
            ctx.lineTo(x(plot.cutSizeUm), area.bottom);
            ctx.stroke();
            ctx.setLineDash([]);
        }
        ctx.restore();
        // The cut size named beside its line, on whichever side has room.
        ctx.font = 'bold 12px "DejaVu Sans", Verdana, sans-serif';
        const w = ctx.measureText(note).width + 10;
        const noteX =
            plot.cutSizeUm === null ? area.right - w - 6 : x(plot.cutSizeUm) + 8 + w <= area.right ? x(plot.cutSizeUm) + 8 : x(plot.cutSizeUm) - 8 - w;
        const noteY = plot.cutSizeUm === null ? area.top + 8 : y(45) - 10;
        ctx.fillStyle = 'rgba(255, 255, 255, 0.92)';
        ctx.fillRect(noteX, noteY, w, 20);
        ctx.strokeStyle = CUT_COLOR;
        ctx.lineWidth = 1;
        ctx.strokeRect(noteX + 0.5, noteY + 0.5, w - 1, 19);
        ctx.fillStyle = CUT_COLOR;
        ctx.textAlign = 'left';
        ctx.textBaseline = 'middle';
        ctx.fillText(note, noteX + 5, noteY + 10);

        // The legend under the axis' title, in as many rows as it needs.
        ctx.font = font;
        ctx.textAlign = 'left';
        ctx.textBaseline = 'middle';
        for (const entry of legend) {
            ctx.strokeStyle = entry.color;
            ctx.lineWidth = entry.width;
            ctx.setLineDash(entry.dash || []);
            ctx.beginPath();
            ctx.moveTo(entry.x, entry.y);
            ctx.lineTo(entry.x + 26, entry.y);
            ctx.stroke();
            ctx.setLineDash([]);
            ctx.fillStyle = '#000';
            ctx.fillText(entry.name, entry.x + 32, entry.y);
        }

        canvas.setAttribute('aria-label', fill(text('analysisPlotTitle'), r.runs, formatTime(r.startMs)) + '. ' + note);
        describeResult(r, note);
    }

    function describeResult(r, note) {
        const plot = r.plot;
        const table = el('analysis-table');
        el('analysis-table-caption').textContent = fill(text('analysisPlotTitle'), r.runs, formatTime(r.startMs)) + '. ' + note;
        const head = el('analysis-table-head');
        head.textContent = '';
        const headRow = document.createElement('tr');
        const names = [text('analysisAxisDiameter'), ...[1, 2, 3, 4].map((zone) => text('zoneCaption' + zone)), text('analysisIdeal')];
        for (const name of names) {
            const th = document.createElement('th');
            th.scope = 'col';
            th.textContent = name;
            headRow.append(th);
        }
        head.append(headRow);
        const body = el('analysis-table-body');
        body.textContent = '';
        plot.diameterUm.forEach((dUm, i) => {
            const tr = document.createElement('tr');
            const th = document.createElement('th');
            th.scope = 'row';
            th.textContent = String(dUm);
            tr.append(th);
            for (const v of [...plot.zones.map((shares) => shares[i]), plot.ideal[i]]) {
                const td = document.createElement('td');
                td.textContent = v === null ? '—' : decimal(v, 1);
                tr.append(td);
            }
            body.append(tr);
        });
        table.hidden = false;
    }

    // ---- The key in the laboratory's menu and the hooks ------------------------------

    stand.ready.then(() => {
        if (!stand.facts() || !stand.lab()) return;
        const key = document.createElement('button');
        key.type = 'button';
        key.className = 'push';
        key.id = 'analysis-key';
        key.setAttribute('aria-haspopup', 'dialog');
        key.addEventListener('click', open);
        stand.toolbar().append(key);
        view.key = key;
        sayTexts();
    });
    stand.on('language', sayTexts);

    stand.analysis = {
        /** A whole series through the view, as the start key makes it. */
        run({runs, workers, startMsOfDay}) {
            return begin({runs, workers, startMsOfDay});
        },
        /** Opens the view, as its key in the laboratory's menu does. */
        open,
        /** The last result's CSV, or null. */
        csv: () => (view.result ? view.result.csv : null),
    };
})();
