// SPDX-License-Identifier: GPL-3.0-or-later
// The stand in a browser: the painted stand scaled to the window, an HTML
// button over every key, the chamber's frames from the model's worker, the
// chart after a run and the stand's boxes. Every place, caption and limit
// comes from facts.json, which the desktop program writes at build time;
// this file knows only what each kind of part does.
'use strict';

(function kvarnelPage() {
    // kvarnel.html, the page as one file, hands everything over here instead
    // of letting the page fetch it.
    const boot = window.kvarnelBoot || null;

    // How long a file or the model may keep the page waiting before it says
    // so: a stalled server must never leave a blank screen.
    // A test may shorten them (kvarnelDeadlines, set before the page runs).
    const deadlines = window.kvarnelDeadlines || {};
    const FETCH_DEADLINE_MS = deadlines.fetchMs || 15000;
    const MODULE_DEADLINE_MS = deadlines.moduleMs || 20000;
    const LANGUAGE_KEY = 'kvarnel.language';
    // Above this many canvas pixels to a stand pixel the picture painted at
    // twice the resolution is shown: the 1:1 one, enlarged, blurs the
    // captions. Up to it the 1:1 one is as sharp and costs a quarter.
    const SHARP_ABOVE = 1.25;
    const STATUS_SHOWN_MS = 12000;

    // What the worker's `step` takes for each settings key.
    const STEPS = {
        pumpUp: [0, +1],
        pumpDown: [0, -1],
        densityUp: [1, +1],
        densityDown: [1, -1],
        diameterUp: [2, +1],
        diameterDown: [2, -1],
    };

    // The laboratory's keys that choose the liquid, the flow and the drag law:
    // the settings (kv_apply's keys) each asks for, from the current state.
    const LAB_CHOICES = {
        liquidNext: (st, limits) => {
            const keys = ((limits.liquid || {}).choices || []).map((c) => c.key);
            const at = keys.indexOf(st.liquid);
            return at < 0 ? null : {liquid: keys[(at + 1) % keys.length]};
        },
        liquidWater: (st) => (st.liquid === 'water' ? null : {liquid: 'water'}),
        liquidOil: (st) => (st.liquid === 'oil' ? null : {liquid: 'oil'}),
        liquidGlycerin: (st) => (st.liquid === 'glycerin' ? null : {liquid: 'glycerin'}),
        flowSwitch: (st, limits) => ({flow: other((limits.flowModel || {}).choices, st.flow)}),
        dragSwitch: (st, limits) => ({drag: other((limits.dragLaw || {}).choices, st.drag)}),
    };
    const ZONES = {zone1: 1, zone2: 2, zone3: 3, outlet: 4};

    function other(choices, value) {
        const both = choices || [];
        return both[0] === value ? both[1] : both[0];
    }

    const el = (id) => document.getElementById(id);
    const stage = el('stage');
    const standCanvas = el('stand');
    const parts = el('parts');
    const box = el('box');

    const page = {
        facts: null,
        controls: [],
        language: 'ru',
        storage: null,
        picture: null, // the stand picture being shown
        pictureName: null, // and its file's name
        pictures: new Map(), // name -> image loading or loaded
        loaded: new Map(), // name -> loaded image
        sharpRefused: new Set(), // finer pictures that could not be loaded
        sharpWaits: false, // a finer picture came during a run: shown at its end
        scale: 1,
        dpr: 1,
        worker: null,
        workerReady: false,
        failed: null, // the text key of a failure that keeps runs from starting
        state: null,
        running: false,
        frame: null, // {width, height, data, pass}
        frameAsked: false,
        frameWanted: false,
        chart: null,
        result: null,
        keyOf: new Map(), // action -> button
        partOf: new Map(), // action -> element
        stopHadFocus: false,
        traces: [],
        runStartedAt: undefined,
        runEndedAt: null,
        boxQueue: [],
        boxReturn: null,
        boxClosed: null,
        lab: false,
        zone: 1, // the laboratory's charted zone
        labRun: false, // the laboratory has a run to chart
        labCanvas: null, // the stand with the laboratory's readings, 1:1
        chartAsked: 0, // the latest zone chart asked of the worker
        notes: [], // the chart's notes: {control, node, index}
    };

    let resolveReady;
    const ready = new Promise((resolve) => {
        resolveReady = resolve;
    });
    let resolvePainted;
    const painted = new Promise((resolve) => {
        resolvePainted = resolve;
    });

    // The page's other scripts (the journal, the analysis) hear the stand
    // through these events: 'settings' (the model's state after it changed),
    // 'runStarted', 'runEnded' (the worker's end message) and 'language'.
    const listeners = new Map();
    function emit(name, detail) {
        for (const listener of listeners.get(name) || []) {
            try {
                listener(detail);
            } catch (e) {
                // One script's fault must not keep the stand from going on.
                console.error(e);
            }
        }
    }
    const applied = new Map(); // request id -> resolve of kvarnelPage.apply
    let nextApplyId = 1;

    // ---- Small helpers --------------------------------------------------------

    function text(key) {
        const texts = page.facts.texts[page.language] || {};
        return Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : '';
    }

    /** The stand's line breaks (carriage returns) as the page shows them. */
    function lines(s) {
        return String(s).replace(/\r\n?/g, '\n');
    }

    function said(control) {
        return control[page.language] || control.ru || {};
    }

    function rectOf(control) {
        return said(control).rect || control.rect;
    }

    function place(node, rect) {
        node.style.left = rect[0] + 'px';
        node.style.top = rect[1] + 'px';
        node.style.width = rect[2] + 'px';
        node.style.height = rect[3] + 'px';
    }

    function withDeadline(promise, ms, what) {
        let timer;
        return Promise.race([
            promise,
            new Promise((_, reject) => {
                timer = setTimeout(() => reject(new Error(what + ': no answer in ' + ms + ' ms')), ms);
            }),
        ]).finally(() => clearTimeout(timer));
    }

    function fileUrl(name) {
        return boot && boot.files && boot.files[name] ? boot.files[name] : name;
    }

    async function fetchJson(name) {
        const controller = typeof AbortController === 'function' ? new AbortController() : null;
        const timer = setTimeout(() => controller && controller.abort(), FETCH_DEADLINE_MS);
        try {
            const response = await withDeadline(
                fetch(name, {signal: controller ? controller.signal : undefined, credentials: 'same-origin'}),
                FETCH_DEADLINE_MS,
                name
            );
            if (!response.ok) throw new Error(name + ': ' + response.status);
            return await response.json();
        } finally {
            clearTimeout(timer);
        }
    }

    function loadImage(name) {
        if (page.pictures.has(name)) return page.pictures.get(name);
        const loading = withDeadline(
            new Promise((resolve, reject) => {
                const image = new Image();
                image.decoding = 'async';
                image.onload = () => {
                    // Decoded off the main thread before it is painted, so
                    // painting a picture that comes during a run does not
                    // decode it there.
                    const decoded = typeof image.decode === 'function' ? image.decode() : Promise.resolve();
                    decoded
                        .catch(() => {})
                        .then(() => {
                            page.loaded.set(name, image);
                            resolve(image);
                        });
                };
                image.onerror = () => reject(new Error(name + ' could not be loaded'));
                image.src = fileUrl(name);
            }),
            FETCH_DEADLINE_MS,
            name
        );
        page.pictures.set(name, loading);
        loading.catch(() => page.pictures.delete(name));
        return loading;
    }

    // ---- Storage: the chosen language, when the browser lets us keep it ---------

    function openStorage() {
        try {
            const storage = window.localStorage;
            const probe = 'kvarnel.probe';
            storage.setItem(probe, '1');
            storage.removeItem(probe);
            return storage;
        } catch (e) {
            return null;
        }
    }

    function storedLanguage() {
        try {
            return page.storage ? page.storage.getItem(LANGUAGE_KEY) : null;
        } catch (e) {
            return null;
        }
    }

    function keepLanguage(language) {
        try {
            if (page.storage) page.storage.setItem(LANGUAGE_KEY, language);
        } catch (e) {
            // Refused after all: the status line has said so, or says so now.
            page.storage = null;
            showStatus('storageRefused');
        }
    }

    /** The desktop's rule: English on an English system, else Russian. */
    function defaultLanguage() {
        // A link to an experiment may name the language; an unknown name is
        // reported by the link's reader and leaves the usual choice.
        const linked = new URLSearchParams(location.search).get('lang');
        if (linked === 'ru' || linked === 'en') return linked;
        const stored = storedLanguage();
        if (stored === 'ru' || stored === 'en') return stored;
        const asked = (navigator.languages && navigator.languages[0]) || navigator.language || '';
        return /^en\b/i.test(asked) ? 'en' : 'ru';
    }

    // ---- Status line and boxes ----------------------------------------------------

    let statusKey = null;
    let statusTimer = 0;

    function showStatus(key) {
        const status = el('status');
        statusKey = key;
        status.textContent = text(key);
        status.hidden = false;
        clearTimeout(statusTimer);
        statusTimer = setTimeout(() => {
            status.hidden = true;
        }, STATUS_SHOWN_MS);
    }

    /** One of the stand's boxes: modal, the focus kept inside, Esc closes,
     *  and the focus goes back where it was. Boxes wait for each other. */
    function showBox(kind, key, onClose) {
        page.boxQueue.push({kind, key, onClose});
        if (!box.open) nextBox();
    }

    function fillBox(item) {
        const titles = {warning: 'boxWarning', information: 'boxInformation', error: 'boxError'};
        el('box-title').textContent = text(titles[item.kind] || 'windowTitle') || text('windowTitle');
        el('box-icon').className = 'box-icon ' + item.kind;
        el('box-text').textContent = lines(typeof item.key === 'object' && item.key ? item.key.text : text(item.key));
        el('box-ok').textContent = text('boxOk') || 'OK';
    }

    function nextBox() {
        const item = page.boxQueue[0];
        if (!item) return;
        fillBox(item);
        if (page.boxReturn === null) page.boxReturn = document.activeElement;
        if (typeof box.showModal === 'function') box.showModal();
        else box.setAttribute('open', '');
        el('box-ok').focus();
    }

    function boxClosed() {
        const item = page.boxQueue.shift();
        if (page.boxQueue.length > 0) {
            nextBox();
        } else {
            const back = page.boxReturn;
            page.boxReturn = null;
            if (back && back !== document.body && document.contains(back) && !back.disabled) back.focus();
        }
        if (item && item.onClose) item.onClose();
    }

    box.addEventListener('close', boxClosed);

    // ---- The stand: scale, picture, chamber -----------------------------------------

    function layout() {
        if (!page.facts) return;
        const stand = page.facts.stand;
        const dpr = window.devicePixelRatio || 1;
        const width = document.documentElement.clientWidth || window.innerWidth;
        const height = document.documentElement.clientHeight || window.innerHeight;
        const scale = Math.max(0.05, Math.min(width / stand.width, height / stand.height));
        // Whole device pixels, so that the picture is not resampled again.
        const x = Math.round(((width - stand.width * scale) / 2) * dpr) / dpr;
        const y = Math.round(((height - stand.height * scale) / 2) * dpr) / dpr;
        const root = document.documentElement.style;
        root.setProperty('--scale', String(scale));
        root.setProperty('--x', x + 'px');
        root.setProperty('--y', y + 'px');
        page.scale = scale;
        page.dpr = dpr;
        const w = Math.max(1, Math.round(stand.width * scale * dpr));
        const h = Math.max(1, Math.round(stand.height * scale * dpr));
        if (standCanvas.width !== w || standCanvas.height !== h) {
            standCanvas.width = w;
            standCanvas.height = h;
        }
        choosePicture();
        paintStand();
        sizeChart();
    }

    /** The file of a picture painted at twice the resolution, or null where
     *  there is none (kvarnel.html carries the 1:1 pictures alone). */
    function sharpName(name) {
        if (typeof name !== 'string' || !/\.png$/.test(name)) return null;
        const sharp = name.replace(/\.png$/, '@2x.png');
        if (boot && !(boot.files && boot.files[sharp])) return null;
        return page.sharpRefused.has(sharp) ? null : sharp;
    }

    /** Chooses the current language's picture for the canvas's density:
     *  the finer one once it has loaded where the canvas wants it (loading
     *  it then, in the background), the 1:1 one otherwise. Until the 1:1
     *  one of the language has loaded, whatever is shown stays. */
    function choosePicture() {
        const plainName = page.facts.pictures[page.language];
        const plain = page.loaded.get(plainName);
        if (!plain) return;
        let name = plainName;
        const sharp = sharpName(plainName);
        // The laboratory's readings are painted at 1:1 alone: its stand is
        // the 1:1 picture at every density.
        if (sharp && !page.lab && standCanvas.width / page.facts.stand.width > SHARP_ABOVE) {
            if (page.loaded.has(sharp)) name = sharp;
            else if (!page.pictures.has(sharp))
                loadImage(sharp).then(
                    () => {
                        // Painting the large picture takes a task of tens of
                        // milliseconds: during a run it waits for the run's end.
                        if (page.running) {
                            page.sharpWaits = true;
                            return;
                        }
                        const before = page.picture;
                        choosePicture();
                        if (page.picture !== before) paintStand();
                    },
                    () => page.sharpRefused.add(sharp)
                );
        }
        page.picture = page.loaded.get(name);
        page.pictureName = name;
    }

    function paintStand() {
        if (!page.picture) return;
        const ctx = standCanvas.getContext('2d');
        ctx.imageSmoothingEnabled = true;
        ctx.imageSmoothingQuality = 'high';
        ctx.drawImage((page.lab && composeLab()) || page.picture, 0, 0, standCanvas.width, standCanvas.height);
    }

    // ---- The laboratory's readings on the stand ------------------------------------

    function labSheetName(language) {
        const atlas = page.facts.labReadings;
        return atlas && atlas.pictures ? atlas.pictures[language || page.language] : null;
    }

    /** Which of a part's pictures shows the state: its index, or -1. */
    function labVariant(part, st) {
        const value = part.by === 'flow/drag' ? st.flow + '/' + st.drag : st[part.by];
        return part.values.findIndex((v) => (typeof v === 'number' ? Math.abs(v - value) < 1e-6 : v === value));
    }

    /** The 1:1 stand picture with every part of the readings painted for the
     *  current settings, as the desktop's laboratory paints them; null until
     *  the pictures and the state are there. */
    function composeLab() {
        const atlas = page.facts.labReadings;
        const plain = page.loaded.get(page.facts.pictures[page.language]);
        const sheet = page.loaded.get(labSheetName());
        if (!atlas || !plain || !sheet || !page.state) return null;
        const stand = page.facts.stand;
        const canvas = page.labCanvas || (page.labCanvas = document.createElement('canvas'));
        if (canvas.width !== stand.width || canvas.height !== stand.height) {
            canvas.width = stand.width;
            canvas.height = stand.height;
        }
        const ctx = canvas.getContext('2d');
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(plain, 0, 0);
        for (const part of atlas.parts || []) {
            const i = labVariant(part, page.state);
            if (i < 0) continue;
            const [x, y, w, h] = part.rect;
            ctx.drawImage(sheet, part.sheetX, i * h, w, h, x, y, w, h);
        }
        return canvas;
    }

    /** The latest chamber frame in the chamber's window: a canvas of the
     *  frame's own size lying on the picture, which the compositor scales
     *  with the stand, so a frame costs the main thread one small copy. */
    function paintFrame() {
        const frame = page.frame;
        const canvas = el('chamber');
        if (!frame) {
            canvas.hidden = true;
            return;
        }
        if (canvas.width !== frame.width || canvas.height !== frame.height) {
            canvas.width = frame.width;
            canvas.height = frame.height;
        }
        const data = frame.data instanceof Uint8ClampedArray ? frame.data : new Uint8ClampedArray(frame.data);
        canvas.getContext('2d').putImageData(new ImageData(data, frame.width, frame.height), 0, 0);
        canvas.hidden = false;
    }

    function askFrame() {
        if (!page.worker || !page.workerReady || page.frameAsked) {
            page.frameWanted = true;
            return;
        }
        page.frameAsked = true;
        page.frameWanted = false;
        page.worker.postMessage({type: 'frame'});
    }

    // Every display refresh during a run asks for the latest frame; the
    // answer is painted as it comes.
    function onRefresh() {
        if (page.framePending) {
            page.framePending = false;
            paintFrame();
        }
        if (!page.running) return;
        askFrame();
        requestAnimationFrame(onRefresh);
    }

    // ---- The chart on the monitor -------------------------------------------------

    function chartFont(geometry, name) {
        const face = (geometry.fonts && geometry.fonts[name]) || {pixelSize: 10, bold: false};
        return (face.bold ? 'bold ' : '') + face.pixelSize + 'px "Liberation Sans", Arimo, Arial, sans-serif';
    }

    function sizeChart() {
        const canvas = page.partOf.get('chart') && page.partOf.get('chart').querySelector('canvas');
        if (!canvas) return;
        const rect = page.facts.chartArea;
        const k = standCanvas.width / page.facts.stand.width;
        canvas.width = Math.max(1, Math.round(rect[2] * k));
        canvas.height = Math.max(1, Math.round(rect[3] * k));
        paintChart();
    }

    /** Paints the chart's geometry as the desktop paints it: whole pixels,
     *  lines through pixel centres, shapes then texts, in their order. */
    function paintChart() {
        const chart = page.partOf.get('chart');
        const canvas = chart && chart.querySelector('canvas');
        if (!canvas) return;
        const ctx = canvas.getContext('2d');
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, canvas.width, canvas.height);
        const g = page.chart;
        if (!g || !g.width) return;
        ctx.setTransform(canvas.width / g.width, 0, 0, canvas.height / g.height, 0, 0);
        for (const s of g.shapes || []) {
            // A fill covers the pixels whose centres lie inside (the path as
            // given); an outline runs through the centres of the pixels it
            // names (the path half a pixel on).
            const path = (d) => {
                ctx.beginPath();
                if (s.kind === 'rect') {
                    const [x, y, w, h] = s.rect;
                    ctx.rect(x + d, y + d, w, h);
                    return;
                }
                (s.points || []).forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x + d, y + d) : ctx.lineTo(x + d, y + d)));
                if (s.kind === 'polygon') ctx.closePath();
            };
            if (s.fill) {
                path(0);
                if (s.fill.color) {
                    ctx.fillStyle = s.fill.color;
                } else {
                    const gradient = ctx.createLinearGradient(s.fill.from[0], s.fill.from[1], s.fill.to[0], s.fill.to[1]);
                    gradient.addColorStop(0, s.fill.fromColor);
                    gradient.addColorStop(1, s.fill.toColor);
                    ctx.fillStyle = gradient;
                }
                ctx.fill();
            }
            if (s.stroke) {
                path(0.5);
                ctx.strokeStyle = s.stroke.color;
                ctx.lineWidth = 1;
                ctx.setLineDash(s.stroke.dash || []);
                ctx.stroke();
                ctx.setLineDash([]);
            }
        }
        ctx.textBaseline = 'alphabetic';
        for (const t of g.texts || []) {
            ctx.save();
            ctx.translate(t.pivot ? t.pivot[0] : 0, t.pivot ? t.pivot[1] : 0);
            if (t.upright) ctx.rotate(-Math.PI / 2);
            ctx.font = chartFont(g, t.font);
            ctx.fillStyle = t.color;
            ctx.textAlign = t.align || 'left';
            ctx.fillText(t.text, t.x, t.y);
            ctx.restore();
        }
    }

    /** What the chart shows, for screen readers: a table of its bars. */
    function describeChart() {
        const chart = page.partOf.get('chart');
        if (!chart) return;
        const control = page.controls.find((c) => c.action === 'chart');
        chart.setAttribute('aria-label', said(control).name || '');
        const data = chart.querySelector('.chart-data');
        data.textContent = '';
        const points = (page.chart && page.chart.points) || [];
        if (points.length === 0) {
            const empty = document.createElement('p');
            empty.textContent = text('chartEmpty') || said(control).description || '';
            data.append(empty);
            return;
        }
        const table = document.createElement('table');
        const caption = document.createElement('caption');
        caption.textContent = text('chartData');
        table.append(caption);
        const body = document.createElement('tbody');
        for (const p of points) {
            const row = document.createElement('tr');
            const th = document.createElement('th');
            th.scope = 'row';
            th.textContent = p.label;
            const td = document.createElement('td');
            td.textContent = p.y === null || p.y === undefined ? '' : String(Math.round(p.y));
            row.append(th, td);
            body.append(row);
        }
        table.append(body);
        data.append(table);
    }

    // ---- Readings ---------------------------------------------------------------------

    function number(value, decimals) {
        const s = typeof decimals === 'number' ? Number(value).toFixed(decimals) : String(value);
        return s.replace('.', text('decimalMark') || '.');
    }

    function fill(format, ...values) {
        return format.replace(/%(\d)/g, (m, i) => (values[i - 1] !== undefined ? values[i - 1] : m));
    }

    /** A reading's words: from the worker's state where it names the value,
     *  else what the desktop's window says at start. */
    function readingWords(control) {
        const st = page.state;
        const limits = page.facts.limits || {};
        const fallback = [said(control).name || '', said(control).description || ''];
        if (!st) return fallback;
        const formats = {
            frequencyReading: ['readingFrequency', () => [number(st.frequency, (limits.frequency || {}).decimals)]],
            densityReading: ['readingDensity', () => [number(st.density, (limits.density || {}).decimals)]],
            diameterReading: ['readingDiameter', () => [number(st.diameterMm, (limits.diameter || {}).decimals)]],
            flowReading: ['readingFlow', () => [number(st.flowReading)]],
            liquidReading: [
                'readingLiquid',
                () => {
                    const choices = ((limits.liquid || {}).choices || []);
                    const liquid = choices.find((c) => c.key === st.liquid);
                    if (!liquid) return null;
                    const name = text('liquid' + liquid.key.charAt(0).toUpperCase() + liquid.key.slice(1));
                    return [name, number(liquid.density), number(liquid.viscosity)];
                },
            ],
        };
        const how = formats[control.action];
        if (!how || !text(how[0])) return fallback;
        const values = how[1]();
        if (!values || values.some((v) => v === undefined || v === 'undefined' || v === 'NaN')) return fallback;
        return [fill(text(how[0] + 'Name'), ...values), fill(text(how[0]), ...values)];
    }

    function showReadings() {
        for (const control of page.controls) {
            if (control.kind !== 'reading') continue;
            const node = page.partOf.get(control.action);
            if (!node) continue;
            const [name, description] = readingWords(control);
            node.querySelector('.sr-only').textContent = name;
            if (description && description !== name) node.setAttribute('aria-description', description);
            // A reading the desktop shows as text (the flow meter's) follows
            // the state, right-aligned in the width the desktop gives it.
            const shown = said(control).text;
            if (shown !== undefined && page.state && typeof page.state.flowReading === 'number' && control.action === 'flowReading')
                node.querySelector('.shown').dataset.shown = number(page.state.flowReading).padStart(shown.length, ' ');
        }
    }

    // ---- The parts over the picture ------------------------------------------------------

    function makeParts() {
        parts.textContent = '';
        page.keyOf.clear();
        page.partOf.clear();
        page.notes = [];
        for (const control of page.controls) {
            let node = null;
            switch (control.kind) {
            case 'picture':
                standCanvas.addEventListener('click', () => press(control));
                page.partOf.set(control.action, standCanvas);
                continue;
            case 'key':
                node = document.createElement('button');
                node.type = 'button';
                node.className = said(control).text ? 'push' : 'key';
                if (control.tabStop === false) node.tabIndex = -1;
                node.disabled = control.enabled === false;
                // A flat key takes the focus from the keyboard only: a click
                // leaves it where it was.
                if (!said(control).text) node.addEventListener('mousedown', (e) => e.preventDefault());
                node.addEventListener('click', () => press(control));
                page.keyOf.set(control.action, node);
                break;
            case 'text':
                node = document.createElement('p');
                node.className = 'banner';
                break;
            case 'reading':
                node = document.createElement('div');
                node.className = said(control).text !== undefined ? 'flow-reading' : 'reading';
                // The laboratory's flow reading is live, not greyed.
                if (control.enabled !== false) node.classList.add('live');
                {
                    const shown = document.createElement('span');
                    shown.setAttribute('aria-hidden', 'true');
                    shown.className = 'shown';
                    const heard = document.createElement('span');
                    heard.className = 'sr-only';
                    node.append(shown, heard);
                }
                break;
            case 'note':
                // A note the laboratory writes on its chart: painted there,
                // reached by Tab and heard with its meaning here.
                if (!page.lab) continue;
                node = document.createElement('div');
                node.className = 'note';
                node.setAttribute('role', 'note');
                node.tabIndex = control.tabStop === false ? -1 : 0;
                node.hidden = true;
                node.dataset.action = control.action;
                node.id = 'part-' + control.id;
                parts.append(node);
                page.notes.push({control, node, index: Number((/(\d+)$/.exec(control.id) || [0, 0])[1]) - 1});
                continue;
            case 'chart':
                node = document.createElement('div');
                node.className = 'chart';
                node.setAttribute('role', 'figure');
                {
                    const canvas = document.createElement('canvas');
                    canvas.setAttribute('aria-hidden', 'true');
                    const data = document.createElement('div');
                    data.className = 'chart-data sr-only';
                    node.append(canvas, data);
                }
                break;
            default:
                continue; // a kind this page does not show
            }
            node.dataset.action = control.action;
            node.id = 'part-' + control.id;
            place(node, rectOf(control));
            parts.append(node);
            page.partOf.set(control.action, node);
        }
        const ownKeys = [el('language-key'), el('fullscreen-key')];
        ownKeys[0].onclick = () => switchLanguage();
        ownKeys[1].onclick = () => toggleFullscreen();
        ownKeys[1].hidden = !fullscreenAvailable();
        if (page.lab) pressZoneKey(page.zone);
        // The laboratory's own tools open from one key, as a menu box.
        const labKey = el('lab-key');
        labKey.hidden = !page.lab;
        labKey.onclick = () => openLabMenu();
    }

    /** Everything the parts say, in the current language. */
    function sayParts() {
        document.documentElement.lang = page.language;
        document.title = text('windowTitle') || document.title;
        for (const control of page.controls) {
            const node = page.partOf.get(control.action);
            if (!node) continue;
            const words = said(control);
            if (node !== standCanvas) place(node, rectOf(control));
            if (control.kind === 'picture') {
                node.setAttribute('aria-label', words.name || '');
                setDescription(node, words.description);
            } else if (control.kind === 'key') {
                node.textContent = words.text || '';
                node.setAttribute('aria-label', words.name || words.text || '');
                setDescription(node, words.description);
            } else if (control.kind === 'text') {
                // One line, set as the desktop's label sized to it.
                node.textContent = words.text || '';
                node.style.lineHeight = rectOf(control)[3] + 'px';
            } else if (control.kind === 'reading') {
                // Shown as the desktop greys it; heard through its name.
                node.querySelector('.shown').dataset.shown = words.text || '';
            }
        }
        showReadings();
        describeChart();
        placeNotes();
        if (page.lab && page.labRun && !page.running) askZoneChart(page.zone);
        const language = el('language-key');
        language.textContent = text('languageSwitch');
        setDescription(language, text('languageSwitchDescription'));
        const full = el('fullscreen-key');
        full.textContent = text('fullscreen');
        setDescription(full, text('fullscreenDescription'));
        const labKey = el('lab-key');
        labKey.textContent = text('labMenu');
        setDescription(labKey, text('labMenuDescription'));
        el('lab-menu-title').textContent = text('labMenu');
        el('lab-menu-close').textContent = text('close');
        if (statusKey && !el('status').hidden) el('status').textContent = text(statusKey);
        if (box.open && page.boxQueue[0]) fillBox(page.boxQueue[0]);
    }

    /** The laboratory's menu box; its keys come from the page's other
     *  scripts. The focus goes back to the menu's key when it closes. */
    function openLabMenu() {
        const menu = el('lab-menu');
        if (menu.open) return;
        const back = document.activeElement;
        menu.addEventListener(
            'close',
            () => {
                if (back && document.contains(back) && !back.disabled) back.focus();
            },
            {once: true}
        );
        if (typeof menu.showModal === 'function') menu.showModal();
        else menu.setAttribute('open', '');
        const first = menu.querySelector('#lab-tools button:not([disabled])') || el('lab-menu-close');
        first.focus();
    }

    // aria-description where the browser has it; a hidden description by
    // reference as well, which every screen reader follows.
    function setDescription(node, description) {
        const id = (node.id || (node.id = 'part-' + Math.random().toString(36).slice(2))) + '-description';
        let holder = document.getElementById(id);
        if (!description) {
            node.removeAttribute('aria-description');
            node.removeAttribute('aria-describedby');
            if (holder) holder.remove();
            return;
        }
        node.setAttribute('aria-description', description);
        if (!holder) {
            holder = document.createElement('span');
            holder.id = id;
            holder.className = 'sr-only';
            holder.hidden = true;
            (node === standCanvas ? stage : node.parentNode || stage).append(holder);
        }
        holder.textContent = description;
        node.setAttribute('aria-describedby', id);
    }

    // ---- The laboratory's monitor ---------------------------------------------------------

    // The texts the module writes around a zone's chart, as the desktop's
    // laboratory words them.
    const LAB_CHART_TEXTS = ['decimalMark', 'zoneCaption1', 'zoneCaption2', 'zoneCaption3', 'zoneCaption4',
        'labNoteFlow', 'labNoteIdealCut', 'labNoteRunCut', 'labNoCutSize', 'labNotReached', 'labMicrometres',
        'labNoteShare', 'labNothingCounted', 'labValueAxis', 'labClassAxis', 'labInFlightFooter', 'labStoppedFooter'];
    // Each note's meaning, in the notes' order.
    const LAB_NOTE_HELP = ['labNoteFlowHelp', 'labNoteIdealCutHelp', 'labNoteRunCutHelp', 'labNoteShareHelp'];

    /** Asks the worker for zone 1..4's chart of the last run; with
     *  `footerOnly`, the chart shown with that line alone under it. */
    function askZoneChart(zone, footerOnly) {
        if (!page.worker || !page.workerReady) return;
        const texts = {};
        for (const key of LAB_CHART_TEXTS) texts[key] = text(key);
        if (footerOnly) texts.footerOnly = footerOnly;
        page.chartAsked += 1;
        page.worker.postMessage({type: 'zone', zone, texts, id: page.chartAsked});
    }

    function pressZoneKey(zone) {
        for (const [action, n] of Object.entries(ZONES)) {
            const key = page.keyOf.get(action);
            if (key) key.setAttribute('aria-pressed', String(n === zone));
        }
    }

    /** Charts zone 1..4 of the last run and presses its key. */
    function chooseZone(zone) {
        page.zone = zone;
        pressZoneKey(zone);
        if (page.labRun) askZoneChart(zone);
    }

    /** The notes' parts over the notes the chart writes, each saying its
     *  note and its meaning; hidden while the chart writes none. */
    function placeNotes() {
        const texts = (page.chart && page.chart.texts) || [];
        const area = page.facts.chartArea;
        for (const note of page.notes) {
            const written = texts.find((t) => t.role === 'note' && t.index === note.index);
            if (!written) {
                if (document.activeElement === note.node) note.node.blur();
                note.node.hidden = true;
                continue;
            }
            const [x, y, w, h] = written.box;
            place(note.node, [area[0] + x - 1, area[1] + y, w + 2, h]);
            note.node.textContent = written.text;
            setDescription(note.node, text(LAB_NOTE_HELP[note.index] || ''));
            note.node.hidden = false;
        }
    }

    const SETTING_KEYS = ['liquid', 'frequency', 'density', 'diameterMm', 'flow', 'drag'];
    function settingsChanged(before, after) {
        return !before || !after || SETTING_KEYS.some((k) => before[k] !== after[k]);
    }

    /** Says the readings that a change of settings changed, through a
     *  polite live region, as the stand's displays show them. */
    function announceChanges(before, after) {
        if (!before || !after) return;
        const said = [];
        const readings = {
            liquid: 'liquidReading',
            frequency: 'frequencyReading',
            density: 'densityReading',
            diameterMm: 'diameterReading',
        };
        for (const [key, action] of Object.entries(readings)) {
            if (before[key] === after[key]) continue;
            const control = page.controls.find((c) => c.action === action);
            if (control) said.push(readingWords(control)[0]);
        }
        if (before.frequency !== after.frequency) {
            const control = page.controls.find((c) => c.action === 'flowReading');
            if (control) said.push(readingWords(control)[0]);
        }
        const choice = (key, caption, names) => {
            if (before[key] !== after[key]) said.push(text(caption) + ': ' + text(names[after[key]] || ''));
        };
        choice('flow', 'flowCaption', {stand: 'flowStand', ideal: 'flowIdeal'});
        choice('drag', 'dragCaption', {stand: 'dragStand', standard: 'dragStandard'});
        if (said.length > 0) el('lab-said').textContent = said.join('. ');
    }

    // ---- What the keys do -----------------------------------------------------------------

    function press(control) {
        switch (control.action) {
        case 'start':
            return startRun();
        case 'stop':
            return stopRun();
        case 'exit':
            return exitStand(control);
        default:
            break;
        }
        if (control.box) return showBox(control.box.kind, control.box.text);
        if (page.lab && ZONES[control.action]) return chooseZone(ZONES[control.action]);
        if (page.lab && LAB_CHOICES[control.action]) {
            if (page.running) return showBox('warning', 'labNotice');
            if (!page.state || !page.worker || !page.workerReady) return;
            const settings = LAB_CHOICES[control.action](page.state, page.facts.limits || {});
            if (settings) page.worker.postMessage({type: 'apply', settings});
            return;
        }
        const step = STEPS[control.action];
        if (!step) return;
        // Settings change only between runs: during one the key says so.
        if (page.running) return showBox('warning', 'labNotice');
        if (page.worker && page.workerReady) page.worker.postMessage({type: 'step', what: step[0], direction: step[1]});
    }

    function startRun() {
        const start = page.keyOf.get('start');
        const stop = page.keyOf.get('stop');
        if (!start || start.disabled || page.running || !page.workerReady) return;
        // A keyboard user who started the run finds the stop key next.
        const focused = document.activeElement === start;
        start.disabled = true;
        page.running = true;
        page.result = null;
        page.runStartedAt = performance.now();
        page.runEndedAt = null;
        // The worker seeds the run from the UTC time of day, as the desktop does.
        // The laboratory's runs drain the chamber, as the desktop's do.
        page.worker.postMessage({type: 'start', drain: page.lab});
        document.body.classList.add('running');
        emit('runStarted', {});
        if (stop) {
            stop.disabled = false;
            if (focused) stop.focus();
        }
        requestAnimationFrame(onRefresh);
    }

    function stopRun() {
        const stop = page.keyOf.get('stop');
        if (!stop || stop.disabled) return;
        page.stopHadFocus = document.activeElement === stop;
        stop.disabled = true;
        if (page.running && page.worker) page.worker.postMessage({type: 'stop'});
    }

    function runEnded(message) {
        const start = page.keyOf.get('start');
        const stop = page.keyOf.get('stop');
        const stopHadFocus = page.stopHadFocus || document.activeElement === stop;
        page.stopHadFocus = false;
        page.running = false;
        document.body.classList.remove('running');
        page.runEndedAt = performance.now();
        if (stop) stop.disabled = true;
        page.result = message.result || null;
        if (page.sharpWaits) {
            page.sharpWaits = false;
            choosePicture();
            paintStand();
        }
        if (page.lab) {
            // The laboratory charts hopper I by diameter, with its notes.
            page.labRun = !!message.lab;
            page.zone = 1;
            chooseZone(1);
        } else if (message.chart) {
            page.chart = typeof message.chart === 'string' ? JSON.parse(message.chart) : message.chart;
            paintChart();
            describeChart();
        }
        // The chamber with its final sediment.
        askFrame();
        if (start && !page.failed) start.disabled = false;
        // The focus left the stop key when it became unavailable: the start
        // key, available again, takes it back, unless the user moved it on.
        const active = document.activeElement;
        const stillAway = !active || active === document.body || active === stop;
        if (start && !start.disabled && stopHadFocus && stillAway) start.focus();
        emit('runEnded', message);
    }

    /** A page cannot close itself: the exit key says whom to contact, as the
     *  desktop does on closing, and the stand begins anew. During a run it
     *  only asks the run to stop, as the desktop's close does. */
    function exitStand(control) {
        if (page.running) {
            if (page.worker) page.worker.postMessage({type: 'stop'});
            return;
        }
        const kind = control.box ? control.box.kind : 'information';
        const key = control.box ? control.box.text : 'contact';
        showBox(kind, key, () => resetStand());
    }

    function resetStand() {
        page.chart = null;
        page.frame = null;
        page.result = null;
        page.labRun = false;
        if (page.lab) pressZoneKey((page.zone = 1));
        paintFrame();
        paintChart();
        describeChart();
        placeNotes();
        if (page.worker) page.worker.terminate();
        page.worker = null;
        page.workerReady = false;
        for (const control of page.controls) {
            const key = page.keyOf.get(control.action);
            if (key) key.disabled = control.enabled === false || control.action === 'start';
        }
        startWorker();
    }

    // ---- Language and full screen ----------------------------------------------------------

    async function showPicture() {
        const name = page.facts.pictures[page.language];
        const sheet = page.lab ? labSheetName() : null;
        await Promise.all([loadImage(name), sheet ? loadImage(sheet) : null]);
        if (page.facts.pictures[page.language] !== name) return;
        choosePicture();
        paintStand();
    }

    async function switchLanguage() {
        page.language = page.language === 'ru' ? 'en' : 'ru';
        keepLanguage(page.language);
        sayParts();
        emit('language', page.language);
        try {
            await showPicture();
        } catch (e) {
            // The other picture is missing (offline before it was kept): the
            // stand keeps the one it has, its texts in the new language.
        }
    }

    // Safari before 16.4 knows full screen only by its prefixed names.
    function fullscreenElement() {
        return document.fullscreenElement || document.webkitFullscreenElement || null;
    }

    function fullscreenAvailable() {
        const root = document.documentElement;
        const request = root.requestFullscreen || root.webkitRequestFullscreen;
        return typeof request === 'function' && document.fullscreenEnabled !== false && document.webkitFullscreenEnabled !== false;
    }

    function toggleFullscreen() {
        try {
            let asked;
            if (fullscreenElement()) {
                asked = (document.exitFullscreen || document.webkitExitFullscreen).call(document);
            } else if (fullscreenAvailable()) {
                const root = document.documentElement;
                asked = (root.requestFullscreen || root.webkitRequestFullscreen).call(root, {navigationUI: 'hide'});
            }
            if (asked && asked.catch) asked.catch(() => {});
        } catch (e) {
            // The browser refused; the stand stays as it is.
        }
    }

    // ---- The model's worker -----------------------------------------------------------------

    async function sceneRgba() {
        const picture = await loadImage(page.facts.pictures.scene);
        const canvas = document.createElement('canvas');
        canvas.width = picture.naturalWidth;
        canvas.height = picture.naturalHeight;
        const ctx = canvas.getContext('2d', {willReadFrequently: true});
        ctx.drawImage(picture, 0, 0);
        const data = ctx.getImageData(0, 0, canvas.width, canvas.height);
        return {rgba: data.data.buffer, width: canvas.width, height: canvas.height};
    }

    function fail(key) {
        if (page.failed) return;
        page.failed = key;
        page.workerReady = false;
        page.running = false;
        document.body.classList.remove('running');
        const start = page.keyOf.get('start');
        const stop = page.keyOf.get('stop');
        if (start) start.disabled = true;
        if (stop) stop.disabled = true;
        if (page.worker) page.worker.terminate();
        page.worker = null;
        for (const trace of page.traces.splice(0)) trace.reject(new Error(key));
        showBox('error', key);
        resolveReady({ok: false, reason: key});
    }

    async function startWorker() {
        if (typeof WebAssembly !== 'object' || WebAssembly === null || typeof WebAssembly.instantiate !== 'function')
            return fail('noWebAssembly');
        if (typeof Worker !== 'function') return fail('moduleFailed');
        let worker;
        try {
            worker = new Worker(boot ? boot.workerUrl : 'kvarnel-worker.js');
        } catch (e) {
            return fail('moduleFailed');
        }
        page.worker = worker;
        const deadline = setTimeout(() => {
            if (page.worker === worker && !page.workerReady) fail('moduleFailed');
        }, MODULE_DEADLINE_MS);
        worker.onerror = (e) => {
            if (e && e.preventDefault) e.preventDefault();
            if (page.worker === worker) fail('moduleFailed');
        };
        worker.onmessageerror = worker.onerror;
        worker.onmessage = (e) => {
            if (page.worker !== worker) return;
            const m = e.data || {};
            switch (m.type) {
            case 'ready':
                clearTimeout(deadline);
                page.workerReady = true;
                page.state = m.state || null;
                showReadings();
                if (page.lab) paintStand();
                emit('settings', page.state);
                // Before any run the monitor shows the chart's empty panel.
                if (m.chart && !page.running && !page.chart) {
                    page.chart = JSON.parse(m.chart);
                    paintChart();
                    describeChart();
                }
                if (!page.running && !page.failed) {
                    const start = page.keyOf.get('start');
                    if (start) start.disabled = false;
                }
                askFrame();
                resolveReady({ok: true});
                break;
            case 'state': {
                const before = page.state;
                page.state = m.state || page.state;
                showReadings();
                // The stand is painted again only when a reading changed, not
                // for the state a run's start and end post.
                if (page.lab && settingsChanged(before, page.state)) {
                    paintStand();
                    announceChanges(before, page.state);
                }
                if (applied.has(m.id)) {
                    applied.get(m.id)(!!m.applied);
                    applied.delete(m.id);
                }
                emit('settings', page.state);
                break;
            }
            case 'chart':
                // Only the latest zone asked for is shown.
                if (m.id === page.chartAsked && m.chart) {
                    page.chart = typeof m.chart === 'string' ? JSON.parse(m.chart) : m.chart;
                    paintChart();
                    describeChart();
                    placeNotes();
                }
                break;
            case 'frame':
                page.frameAsked = false;
                if (m.pixels) {
                    page.frame = {width: m.width, height: m.height, data: new Uint8ClampedArray(m.pixels), pass: m.pass};
                    // During a run the display refresh paints it, so that a
                    // refresh shows one frame; else at once.
                    if (page.running) page.framePending = true;
                    else paintFrame();
                }
                if (page.frameWanted) askFrame();
                break;
            case 'drain':
                // The monitor says that the chamber drains, over the chart it
                // shows, as the desktop's laboratory does.
                if (page.lab && page.running) askZoneChart(page.zone, text('draining'));
                break;
            case 'ended':
                runEnded(m);
                break;
            case 'trace': {
                const trace = page.traces.shift();
                if (trace && m.error) trace.reject(new Error(m.error));
                else if (trace) trace.resolve({digests: m.digests, frames: m.frames, result: m.result, chart: m.chart});
                break;
            }
            case 'error':
                clearTimeout(deadline);
                fail('moduleFailed');
                break;
            default:
                break;
            }
        };
        try {
            const scene = await sceneRgba();
            if (page.worker !== worker) return;
            const init = {
                type: 'init',
                moduleUrl: boot ? boot.moduleUrl : 'kvarnel-model.js',
                sceneRgba: scene.rgba,
                sceneWidth: scene.width,
                sceneHeight: scene.height,
            };
            if (boot && boot.wasmBytes) init.wasmBytes = boot.wasmBytes.slice(0);
            else init.wasmUrl = new URL('kvarnel-model.wasm', document.baseURI).href;
            if (!boot) init.moduleUrl = new URL('kvarnel-model.js', document.baseURI).href;
            worker.postMessage(init, [scene.rgba].concat(init.wasmBytes ? [init.wasmBytes] : []));
        } catch (e) {
            clearTimeout(deadline);
            fail('moduleFailed');
        }
    }

    // ---- Keyboard ----------------------------------------------------------------------------

    function onKeyDown(e) {
        // The focus frame shows once a key has been pressed.
        if (!document.body.classList.contains('cued')) document.body.classList.add('cued');
        if (e.key === 'F11' && !e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
            e.preventDefault();
            toggleFullscreen();
        }
    }

    // ---- Start ------------------------------------------------------------------------------

    function bareFailure() {
        // Without the stand's facts there are no texts in either language
        // but these two.
        const message = document.createElement('div');
        message.className = 'bare';
        message.setAttribute('role', 'alert');
        const ru = document.createElement('p');
        ru.lang = 'ru';
        ru.textContent = 'Не удалось загрузить данные стенда: обновите страницу';
        const en = document.createElement('p');
        en.lang = 'en';
        en.textContent = "The stand's data could not be loaded: reload the page";
        message.append(ru, en);
        document.body.append(message);
        resolveReady({ok: false, reason: 'facts'});
        resolvePainted(null);
    }

    function registerServiceWorker() {
        if (boot || location.protocol === 'file:') return;
        try {
            if (!('serviceWorker' in navigator)) return;
            navigator.serviceWorker.register('sw.js').catch(() => {});
        } catch (e) {
            // Storage refused: the page works without being kept.
        }
    }

    async function main() {
        const t0 = performance.now();
        page.storage = openStorage();
        try {
            page.facts = boot && boot.facts ? boot.facts : await fetchJson('facts.json');
            if (!page.facts || !Array.isArray(page.facts.controls)) throw new Error('facts.json is not the stand\'s');
        } catch (e) {
            return bareFailure();
        }
        page.lab = /(^|[?&])lab(=|&|$)/.test(location.search.slice(1)) && Array.isArray(page.facts.labControls);
        page.controls = page.lab ? page.facts.labControls : page.facts.controls;
        page.language = defaultLanguage();
        makeParts();
        place(el('chamber'), page.facts.chamberWindow);
        sayParts();
        const start = page.keyOf.get('start');
        if (start) start.disabled = true; // until the model is ready
        layout();
        window.addEventListener('resize', layout);
        document.addEventListener('keydown', onKeyDown, true);
        document.addEventListener('fullscreenchange', layout);
        document.addEventListener('webkitfullscreenchange', layout);
        try {
            await showPicture();
        } catch (e) {
            // No picture: the parts and the model still work, and say so.
        }
        stage.hidden = false;
        layout();
        const paintedMs = performance.now() - t0;
        try {
            performance.mark('kvarnel-painted');
        } catch (e) {
            // marks are a nicety
        }
        resolvePainted(paintedMs);
        if (!page.storage) showStatus('storageRefused');
        startWorker();
        registerServiceWorker();
    }

    // ---- Hooks for tests and tools ------------------------------------------------------------

    window.kvarnelPage = {
        ready,
        painted,
        /** A whole run at once in the worker, from `settings` (the model's
         *  names) and a start time of day: every pass's particle digest, the
         *  frame digests of `framePasses`, the result. `drain` as the lab's. */
        trace(settings, startMsOfDay, {drain = false, framePasses = []} = {}) {
            if (!page.worker || !page.workerReady) return Promise.reject(new Error('the model is not ready'));
            return new Promise((resolve, reject) => {
                page.traces.push({resolve, reject});
                page.worker.postMessage({type: 'trace', settings, startMsOfDay, drain: !!drain, framePasses});
            });
        },
        state: () => page.state,
        lastFrame: () => (page.frame ? {width: page.frame.width, height: page.frame.height, data: page.frame.data, pass: page.frame.pass} : null),
        chartGeometry: () => page.chart,
        /** Paints a chart geometry as a run's end would (a geometry from elsewhere). */
        showChart(geometry) {
            page.chart = geometry;
            paintChart();
            describeChart();
        },
        result: () => page.result,
        running: () => page.running,
        /** The last run's wall time from the start key to its end, ms. */
        runMs: () => (page.runEndedAt !== null && page.runStartedAt !== undefined ? page.runEndedAt - page.runStartedAt : null),
        language: () => page.language,
        /** The file of the stand picture on the canvas now. */
        picture: () => page.pictureName,
        facts: () => page.facts,
        // ---- For the page's other scripts ----
        /** Listens to 'settings', 'runStarted', 'runEnded' or 'language'. */
        on(name, listener) {
            if (!listeners.has(name)) listeners.set(name, []);
            listeners.get(name).push(listener);
        },
        /** A text of facts.json in the stand's language ('' when missing). */
        text: (key) => (page.facts ? text(key) : ''),
        lab: () => page.lab,
        /** Applies settings (kv_apply's keys) between runs; true when taken. */
        apply(settings) {
            if (!page.worker || !page.workerReady || page.running) return Promise.resolve(false);
            const id = nextApplyId++;
            return new Promise((resolve) => {
                applied.set(id, resolve);
                page.worker.postMessage({type: 'apply', settings, id});
            });
        },
        /** One of the stand's boxes with a text of facts.json (`key`) or a
         *  text of its own ({text}); resolves when it is closed. */
        showBox(kind, keyOrText) {
            return new Promise((resolve) => showBox(kind, keyOrText, resolve));
        },
        /** Where the laboratory's own keys go (journal, analysis, link, save):
         *  inside the menu box that the laboratory's key opens. */
        toolbar: () => el('lab-tools'),
        /** Closes the laboratory's menu box (before a key's own box opens). */
        closeLabMenu() {
            const menu = el('lab-menu');
            if (menu.open) menu.close();
        },
        /** The module's glue and bytes, for workers of other scripts. */
        moduleSource: () =>
            boot && boot.wasmBytes
                ? {moduleUrl: boot.moduleUrl, wasmBytes: boot.wasmBytes.slice(0)}
                : {
                      moduleUrl: new URL('kvarnel-model.js', document.baseURI).href,
                      wasmUrl: new URL('kvarnel-model.wasm', document.baseURI).href,
                  },
    };

    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', main);
    else main();
})();
