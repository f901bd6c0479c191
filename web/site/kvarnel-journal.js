// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's journal, links and chart page in the browser. Every run
// that ends in ?lab adds the row the desktop's journal code made for it in
// the worker (both languages) to a journal kept in IndexedDB; the journal is
// shown as a table, given out as the CSV `kvarnel --lab --record` writes,
// and cleared on request. A link may carry the experiment's settings; a key
// copies the link to the current one. The last run's chart is saved as a
// PNG page or printed, as the desktop's laboratory does. Every text comes
// from facts.json; everything a link brings is shown as text only.
'use strict';

(function kvarnelJournal() {
    const DB_NAME = 'kvarnel-journal';
    const STORE = 'runs';
    // How long opening the database may take before the journal is kept in
    // memory only: a browser may neither open nor fail it.
    const OPEN_DEADLINE_MS = 5000;
    // The chart page's measures, as the desktop's page is laid out.
    const PAGE = {scale: 2, margin: 24, gap: 12, titlePx: 20, textPx: 16};
    const FONT = '"Liberation Sans", Arimo, Arial, sans-serif';
    const LINK_KEYS = ['liquid', 'density', 'frequency', 'diameter', 'flow', 'drag'];

    const stand = window.kvarnelPage;
    if (!stand) return;
    const el = (id) => document.getElementById(id);

    const journal = {
        db: null, // the open database, or null when rows live in memory only
        memoryOnly: false,
        rows: [], // {id, ru, en, when}, oldest first
        header: null, // {ru, en}
        lastRun: null, // {settings, result, when, chart}
        keys: {},
        opened: null, // the promise of the database's opening
    };

    const text = (key) => stand.text(key);
    const fill = (format, ...values) =>
        String(format).replace(/%(\d)/g, (m, i) => (values[i - 1] !== undefined ? String(values[i - 1]) : m));

    // ---- Storage ----------------------------------------------------------------

    function request(r) {
        return new Promise((resolve, reject) => {
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error || new Error('IndexedDB'));
        });
    }

    function openDatabase() {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error('IndexedDB did not open')), OPEN_DEADLINE_MS);
            const done = (f, v) => {
                clearTimeout(timer);
                f(v);
            };
            try {
                const r = window.indexedDB.open(DB_NAME, 1);
                r.onupgradeneeded = () => r.result.createObjectStore(STORE, {keyPath: 'id', autoIncrement: true});
                r.onsuccess = () => done(resolve, r.result);
                r.onerror = () => done(reject, r.error || new Error('IndexedDB'));
                r.onblocked = () => done(reject, new Error('IndexedDB is blocked'));
            } catch (e) {
                done(reject, e);
            }
        });
    }

    function store(mode) {
        return journal.db.transaction(STORE, mode).objectStore(STORE);
    }

    function fallBackToMemory() {
        journal.db = null;
        journal.memoryOnly = true;
        showNotice();
    }

    async function loadRows() {
        try {
            journal.db = await openDatabase();
            const rows = await request(store('readonly').getAll());
            journal.rows = rows.concat(journal.rows.filter((r) => r.id === undefined));
            // The header this version writes, kept with every row.
            const last = journal.rows[journal.rows.length - 1];
            if (!journal.header && last && last.header) journal.header = last.header;
        } catch (e) {
            fallBackToMemory();
        }
    }

    async function addRow(row) {
        if (journal.opened) await journal.opened;
        const entry = {ru: row.ru, en: row.en, when: row.when, header: row.header};
        if (journal.db) {
            try {
                entry.id = await request(store('readwrite').add(entry));
            } catch (e) {
                fallBackToMemory();
                stand.showBox('warning', 'journalWriteFailed');
            }
        }
        journal.rows.push(entry);
        if (row.header) journal.header = row.header;
        showRows();
    }

    async function clearRows() {
        if (journal.db) {
            try {
                await request(store('readwrite').clear());
            } catch (e) {
                fallBackToMemory();
            }
        }
        journal.rows = [];
        showRows();
    }

    // ---- The journal as a table and a file -----------------------------------------

    /** A CSV line's fields: quoted ones with their quotes undoubled. */
    function fields(line) {
        const out = [];
        const s = line.replace(/\r?\n$/, '');
        let i = 0;
        while (i <= s.length) {
            if (s[i] === '"') {
                let value = '';
                i++;
                for (;;) {
                    const q = s.indexOf('"', i);
                    if (q < 0) {
                        value += s.slice(i);
                        i = s.length;
                        break;
                    }
                    value += s.slice(i, q);
                    if (s[q + 1] === '"') {
                        value += '"';
                        i = q + 2;
                    } else {
                        i = q + 1;
                        break;
                    }
                }
                out.push(value);
                i++; // the comma
            } else {
                const comma = s.indexOf(',', i);
                const end = comma < 0 ? s.length : comma;
                out.push(s.slice(i, end));
                i = end + 1;
            }
        }
        return out;
    }

    function language() {
        return stand.language() === 'en' ? 'en' : 'ru';
    }

    /** The journal in the stand's language, as the desktop writes its file. */
    function csv() {
        const lang = language();
        return (journal.header ? journal.header[lang] : '') + journal.rows.map((r) => r[lang]).join('');
    }

    function showRows() {
        const table = el('journal-table');
        if (!table) return;
        const lang = language();
        table.textContent = '';
        const caption = document.createElement('caption');
        caption.textContent = text('journalCaption');
        table.append(caption);
        if (journal.header) {
            const head = document.createElement('thead');
            const tr = document.createElement('tr');
            for (const name of fields(journal.header[lang])) {
                const th = document.createElement('th');
                th.scope = 'col';
                th.textContent = name;
                tr.append(th);
            }
            head.append(tr);
            table.append(head);
        }
        const body = document.createElement('tbody');
        for (const row of journal.rows) {
            const tr = document.createElement('tr');
            fields(row[lang]).forEach((value, i) => {
                // The date and time names the row.
                const cell = document.createElement(i === 0 ? 'th' : 'td');
                if (i === 0) cell.scope = 'row';
                else if (!/^-?[0-9.]*$/.test(value)) cell.className = 'words';
                cell.textContent = value;
                tr.append(cell);
            });
            body.append(tr);
        }
        table.append(body);
        el('journal-empty').hidden = journal.rows.length > 0;
        el('journal-empty').textContent = text('journalEmpty');
        el('journal-download').disabled = journal.rows.length === 0 || !journal.header;
        el('journal-clear').disabled = journal.rows.length === 0;
    }

    /** Where the journal lives in memory only, the view and the menu say so. */
    function showNotice() {
        const notice = el('journal-notice');
        if (!notice) return;
        notice.hidden = !journal.memoryOnly;
        notice.textContent = text('journalMemoryOnly');
        let inMenu = el('journal-menu-notice');
        if (journal.memoryOnly && !inMenu && journal.keys.journal) {
            inMenu = document.createElement('p');
            inMenu.id = 'journal-menu-notice';
            inMenu.className = 'journal-menu-notice';
            journal.keys.journal.after(inMenu);
        }
        if (inMenu) inMenu.textContent = text('journalMemoryOnly');
    }

    function download(name, blob) {
        const url = URL.createObjectURL(blob);
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        a.hidden = true;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    function downloadCsv() {
        if (!journal.header || journal.rows.length === 0) return;
        download('kvarnel-journal.csv', new Blob([new TextEncoder().encode(csv())], {type: 'text/csv;charset=utf-8'}));
    }

    // ---- Dialogs -----------------------------------------------------------------------

    /** Opens one of this script's dialogs as the stand's boxes open: modal,
     *  Esc closes it, the focus goes back where it was. */
    function openDialog(dialog, focus) {
        stand.closeLabMenu();
        const back = document.activeElement;
        dialog.addEventListener(
            'close',
            () => {
                const labKey = el('lab-key');
                const target = back && document.contains(back) && !back.disabled && back.offsetParent !== null ? back : labKey;
                if (target && !target.disabled) target.focus();
            },
            {once: true}
        );
        if (typeof dialog.showModal === 'function') dialog.showModal();
        else dialog.setAttribute('open', '');
        if (focus) focus.focus();
    }

    /** The rows again from the database: another tab may have added some. */
    async function reloadRows() {
        if (!journal.db) return;
        try {
            const kept = await request(store('readonly').getAll());
            journal.rows = kept.concat(journal.rows.filter((r) => r.id === undefined));
        } catch (e) {
            fallBackToMemory();
        }
    }

    async function openJournal() {
        await reloadRows();
        sayTexts();
        showRows();
        showNotice();
        openDialog(el('journal'), el('journal-scroll'));
    }

    function askClear() {
        const confirm = el('journal-confirm');
        confirm.returnValue = '';
        confirm.addEventListener(
            'close',
            () => {
                if (confirm.returnValue === 'yes') clearRows();
                el('journal-clear').focus();
            },
            {once: true}
        );
        confirm.showModal();
        el('journal-confirm-no').focus();
    }

    // ---- Link parameters ---------------------------------------------------------------

    const LINK_TO_MODEL = {diameter: 'diameterMm'};

    function choiceKeys(limit) {
        return (limit.choices || []).map((c) => (typeof c === 'object' ? c.key : c));
    }

    function number(value, decimals) {
        const s = typeof decimals === 'number' ? Number(value).toFixed(decimals) : String(value);
        return s.replace('.', text('decimalMark') || '.');
    }

    /** The link's settings checked against the stand's limits: what to
     *  apply (the model's keys) and why each bad one is left out. */
    function checkLink(params) {
        const limits = stand.facts().limits || {};
        const settings = {};
        const bad = [];
        const numeric = (name, limit, decimals) => {
            const given = params.get(name);
            if (!/^[0-9]+(\.[0-9]+)?$/.test(given)) {
                bad.push(fill(text('linkNotNumber'), name, given));
                return undefined;
            }
            const value = Number(given);
            const low = limit.min;
            if (value < low || value > limit.max) {
                bad.push(fill(text('linkOutOfRange'), name, given, number(low, decimals), number(limit.max, decimals)));
                return undefined;
            }
            // Whole numbers step from zero; the diameter from its least.
            const steps = name === 'diameter' ? (value - low) / limit.step : value / limit.step;
            if (Math.abs(steps - Math.round(steps)) > 1e-6) {
                bad.push(fill(text('linkOffStep'), name, given, number(limit.step, decimals), number(name === 'diameter' ? low : 0, decimals)));
                return undefined;
            }
            return value;
        };
        const choice = (name, limit) => {
            const given = params.get(name);
            const keys = choiceKeys(limit);
            if (!keys.includes(given)) {
                bad.push(fill(text('linkUnknown'), name, given, keys.join(', ')));
                return undefined;
            }
            return given;
        };
        if (params.has('lang') && !['ru', 'en'].includes(params.get('lang')))
            bad.push(fill(text('linkUnknown'), 'lang', params.get('lang'), 'ru, en'));
        if (params.has('liquid')) settings.liquid = choice('liquid', limits.liquid || {});
        const liquid = settings.liquid || (stand.state() || {}).liquid || (limits.liquid || {}).start;
        if (params.has('density')) {
            const d = limits.density || {};
            const least = (d.minByLiquid || {})[liquid];
            settings.density = numeric('density', Object.assign({}, d, least !== undefined ? {min: least} : {}));
        }
        if (params.has('frequency')) settings.frequency = numeric('frequency', limits.frequency || {}, (limits.frequency || {}).decimals);
        if (params.has('diameter')) settings.diameterMm = numeric('diameter', limits.diameter || {}, (limits.diameter || {}).decimals);
        if (params.has('flow')) settings.flow = choice('flow', limits.flowModel || {});
        if (params.has('drag')) settings.drag = choice('drag', limits.dragLaw || {});
        for (const k of Object.keys(settings)) if (settings[k] === undefined) delete settings[k];
        return {settings, bad};
    }

    async function applyLink() {
        const params = new URLSearchParams(location.search);
        if (!LINK_KEYS.some((k) => params.has(k)) && !params.has('lang')) return;
        const {settings, bad} = checkLink(params);
        if (Object.keys(settings).length > 0 && !(await stand.apply(settings))) {
            // Each alone, so that one the model refuses leaves the others.
            for (const [k, v] of Object.entries(settings)) {
                if (await stand.apply({[k]: v})) continue;
                const name = Object.keys(LINK_TO_MODEL).find((n) => LINK_TO_MODEL[n] === k) || k;
                bad.push(fill(text('linkRefused'), name, params.get(name)));
            }
        }
        if (bad.length > 0) await stand.showBox('warning', {text: [text('linkBad'), ...bad].join('\n')});
    }

    function linkToExperiment() {
        const s = stand.state() || {};
        const limits = stand.facts().limits || {};
        const decimals = (limits.diameter || {}).decimals || 2;
        const params = [
            'lab',
            'lang=' + language(),
            'liquid=' + encodeURIComponent(s.liquid),
            'density=' + encodeURIComponent(s.density),
            'frequency=' + encodeURIComponent(s.frequency),
            'diameter=' + encodeURIComponent(Number(s.diameterMm).toFixed(decimals)),
            'flow=' + encodeURIComponent(s.flow),
            'drag=' + encodeURIComponent(s.drag),
        ];
        // Not origin + path: a page opened from the disk has no origin.
        return location.href.split(/[?#]/)[0] + '?' + params.join('&');
    }

    async function copyLink() {
        stand.closeLabMenu();
        const link = linkToExperiment();
        try {
            if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') throw new Error('no clipboard');
            await navigator.clipboard.writeText(link);
            await stand.showBox('information', {text: fill(text('linkCopied'), link)});
        } catch (e) {
            const box = el('link-box');
            el('link-box-title').textContent = text('linkCopy');
            el('link-box-text').textContent = text('linkCopyByHand');
            el('link-box-ok').textContent = text('close');
            const field = el('link-box-field');
            field.value = link;
            field.setAttribute('aria-label', text('linkCopy'));
            openDialog(box, field);
            field.select();
        }
    }

    // ---- The chart as a page: saved and printed -------------------------------------------

    function chartZone(chart) {
        if (chart && Number.isInteger(chart.zone)) return chart.zone;
        const texts = (chart && chart.texts) || [];
        for (let z = 1; z <= 4; z++) if (texts.some((t) => t.text === text('zoneCaption' + z))) return z;
        return 1;
    }

    function whenCaption(when) {
        // "yyyy-MM-dd HH:mm:ss" in the desktop's caption format, "d MMMM yyyy, HH:mm:ss".
        const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(when || '');
        if (!m) return when || '';
        const [, y, mo, d, h, mi, s] = m;
        return text('chartPageWhen')
            .replace(/yyyy|MMMM|HH|mm|ss|d/g, (t) =>
                ({yyyy: y, MMMM: text('chartPageMonth' + Number(mo)), HH: h, mm: mi, ss: s, d: String(Number(d))}[t]));
    }

    function captionLines(run) {
        const s = run.settings;
        const limits = stand.facts().limits || {};
        const liquid = ((limits.liquid || {}).choices || []).find((c) => c.key === s.liquid) || {};
        const cap = (k) => k.charAt(0).toUpperCase() + k.slice(1);
        return [
            fill(text('chartPageZone'), text('zoneCaption' + chartZone(stand.chartGeometry()))),
            fill(text('chartPageLiquid'), text('liquid' + cap(s.liquid)), number(liquid.density), number(liquid.viscosity)),
            fill(text('chartPageParticles'), number(s.density), number(s.diameterMm, (limits.diameter || {}).decimals)),
            fill(text('chartPagePump'), number(s.frequency, (limits.frequency || {}).decimals), number(s.flowReading)),
            fill(text('chartPageLaws'), text('chartPageFlowCaption'), text('chartPageFlow' + cap(s.flow)), text('chartPageDragCaption'), text('chartPageDrag' + cap(s.drag))),
            fill(text(run.result.stopped ? 'chartPageStopped' : 'chartPageEnded'), whenCaption(run.when), run.result.passes),
        ];
    }

    /** The chart at `scale` times its size, painted by the stand's own
     *  painter on its own canvas, which is then put back as it was. */
    function chartPicture(scale) {
        const geometry = stand.chartGeometry();
        const canvas = document.querySelector('.chart canvas');
        if (!geometry || !canvas) return null;
        const width = geometry.width * scale;
        const height = geometry.height * scale;
        const picture = document.createElement('canvas');
        picture.width = width;
        picture.height = height;
        const saved = [canvas.width, canvas.height];
        canvas.width = width;
        canvas.height = height;
        stand.showChart(geometry);
        picture.getContext('2d').drawImage(canvas, 0, 0);
        canvas.width = saved[0];
        canvas.height = saved[1];
        stand.showChart(geometry);
        return picture;
    }

    function chartPage() {
        const run = journal.lastRun;
        if (!run) return null;
        const picture = chartPicture(PAGE.scale);
        if (!picture) return null;
        const title = text('chartPageTitle');
        const lines = captionLines(run);
        const measure = document.createElement('canvas').getContext('2d');
        const titleFont = `bold ${PAGE.titlePx}px ${FONT}`;
        const textFont = `${PAGE.textPx}px ${FONT}`;
        measure.font = titleFont;
        let width = Math.max(picture.width, Math.ceil(measure.measureText(title).width));
        measure.font = textFont;
        for (const line of lines) width = Math.max(width, Math.ceil(measure.measureText(line).width));
        const titleHeight = Math.ceil(PAGE.titlePx * 1.2);
        const lineSpacing = Math.ceil(PAGE.textPx * 1.2);
        const height = titleHeight + PAGE.gap + picture.height + PAGE.gap + lines.length * lineSpacing;
        const page = document.createElement('canvas');
        page.width = width + 2 * PAGE.margin;
        page.height = height + 2 * PAGE.margin;
        const ctx = page.getContext('2d');
        ctx.fillStyle = '#fff';
        ctx.fillRect(0, 0, page.width, page.height);
        ctx.fillStyle = '#000';
        ctx.textBaseline = 'middle';
        let y = PAGE.margin;
        ctx.font = titleFont;
        ctx.fillText(title, PAGE.margin, y + titleHeight / 2);
        y += titleHeight + PAGE.gap;
        ctx.drawImage(picture, PAGE.margin, y);
        y += picture.height + PAGE.gap;
        ctx.font = textFont;
        for (const line of lines) {
            ctx.fillText(line, PAGE.margin, y + lineSpacing / 2);
            y += lineSpacing;
        }
        return {canvas: page, title, lines, chartAt: [PAGE.margin, PAGE.margin + titleHeight + PAGE.gap], chartSize: [picture.width, picture.height]};
    }

    function saveChart() {
        stand.closeLabMenu();
        const page = chartPage();
        if (!page) return;
        // The desktop's file name: kvarnel-yyyy-MM-dd-HHmmss.png.
        const m = /^(\d{4}-\d{2}-\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(journal.lastRun.when || '');
        const name = m ? `kvarnel-${m[1]}-${m[2]}${m[3]}${m[4]}.png` : 'kvarnel.png';
        page.canvas.toBlob((blob) => blob && download(name, blob), 'image/png');
    }

    function printChart() {
        stand.closeLabMenu();
        const page = chartPage();
        if (!page) return;
        const holder = el('print-page');
        const image = el('print-page-image');
        image.alt = [page.title, ...page.lines].join('\n');
        image.onload = () => {
            image.onload = null;
            window.print();
        };
        image.src = page.canvas.toDataURL('image/png');
        holder.hidden = false;
    }

    // ---- Keys and texts -----------------------------------------------------------------

    function makeKey(id, action) {
        const key = document.createElement('button');
        key.type = 'button';
        key.className = 'push';
        key.id = id;
        key.addEventListener('click', action);
        stand.toolbar().append(key);
        return key;
    }

    function sayTexts() {
        const says = [
            [journal.keys.journal, 'journal'],
            [journal.keys.link, 'linkCopy'],
            [journal.keys.save, 'chartSave'],
            [journal.keys.print, 'chartPrint'],
            [el('journal-download'), 'journalDownload'],
            [el('journal-clear'), 'journalClear'],
        ];
        for (const [key, name] of says) {
            if (!key) continue;
            key.textContent = text(name);
            const description = text(name + 'Description');
            if (description) key.setAttribute('aria-description', description);
        }
        el('journal-title').textContent = text('journal');
        el('journal-close').textContent = text('close');
        el('journal-confirm-title').textContent = text('journalClear');
        el('journal-confirm-text').textContent = text('journalClearAsk');
        el('journal-confirm-yes').textContent = text('journalClearYes');
        el('journal-confirm-no').textContent = text('journalClearNo');
        showNotice();
        if (el('journal').open) showRows();
    }

    function addStyle() {
        const style = document.createElement('style');
        style.textContent = `
.journal { width: min(calc(780px * var(--scale)), 96vw); }
.journal-scroll { max-height: min(calc(420px * var(--scale)), 70vh); overflow: auto; margin: 8px 11px 0;
  background: #fff; border: 1px solid #9c9c9c; }
.journal-scroll:focus-visible { outline: 2px solid var(--highlight, #3daee9); }
.journal-table { border-collapse: collapse; font-size: inherit; }
.journal-table caption { text-align: left; padding: 4px; font-weight: bold; }
.journal-table th, .journal-table td { border: 1px solid #c8c8c8; padding: 2px 6px; white-space: nowrap; text-align: right; }
.journal-table thead th { position: sticky; top: 0; background: #ececec; text-align: left; white-space: normal;
  min-width: 6em; vertical-align: bottom; }
.journal-table tbody th, .journal-table td.words { text-align: left; font-weight: normal; }
.journal-notice, .journal-empty { margin: 8px 11px 0; }
.journal-menu-notice { margin: 0; max-width: 260px; white-space: normal; }
.journal .box-keys { gap: 8px; }
.journal .box-keys .push, .journal-confirm .push, .link-box .push { position: relative; min-width: calc(80px * var(--scale));
  height: calc(24px * var(--scale)); font-size: calc(12px * var(--scale)); }
.link-box-field { margin: 8px 11px 0; width: calc(100% - 22px); font: inherit; }
.print-page { display: none; }
@media print {
  @page { margin: 10mm; }
  body > *:not(.print-page) { display: none !important; }
  html, body { background: #fff !important; }
  .print-page { display: block !important; margin: 0; }
  .print-page img { display: block; max-width: 100%; max-height: 95vh; object-fit: contain; }
}`;
        document.head.append(style);
    }

    async function start() {
        addStyle();
        const params = new URLSearchParams(location.search);
        const ready = await stand.ready;
        if (!ready || !ready.ok || !stand.lab()) return;
        if (!window.indexedDB) fallBackToMemory();
        else journal.opened = loadRows();
        journal.keys.journal = makeKey('journal-key', openJournal);
        journal.keys.link = makeKey('link-key', copyLink);
        journal.keys.save = makeKey('chart-save-key', saveChart);
        journal.keys.print = makeKey('chart-print-key', printChart);
        journal.keys.journal.setAttribute('aria-haspopup', 'dialog');
        journal.keys.save.disabled = true;
        journal.keys.print.disabled = true;
        el('journal-download').addEventListener('click', downloadCsv);
        el('journal-clear').addEventListener('click', askClear);
        window.addEventListener('afterprint', () => (el('print-page').hidden = true));
        sayTexts();
        stand.on('language', sayTexts);
        stand.on('runEnded', (message) => {
            if (!message || !message.result) return;
            const row = message.journal;
            journal.lastRun = {settings: Object.assign({}, stand.state() || {}), result: message.result, when: row && row.when};
            journal.keys.save.disabled = false;
            journal.keys.print.disabled = false;
            if (row && row.ru && row.en) addRow(row);
        });
        if (journal.opened) await journal.opened;
        if (params.toString()) await applyLink();
    }

    // For tests and tools: the rows kept, the CSV, the chart page.
    window.kvarnelJournal = {
        rows: () => journal.rows.map((r) => ({ru: r.ru, en: r.en, when: r.when})),
        csv,
        memoryOnly: () => journal.memoryOnly,
        loaded: () => journal.opened || Promise.resolve(),
        chartPage: () => {
            const page = chartPage();
            return page && {width: page.canvas.width, height: page.canvas.height, lines: page.lines, chartAt: page.chartAt, chartSize: page.chartSize, png: page.canvas.toDataURL('image/png')};
        },
        link: linkToExperiment,
    };

    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
})();
