// SPDX-License-Identifier: GPL-3.0-or-later
// A small static server for the browser tests: the built site on 127.0.0.1,
// a port the system picks, the MIME types browsers insist on (a module needs
// application/wasm to be compiled while it streams), gzip where the browser
// takes it and validators, as an ordinary web server sends. It counts the
// bytes it sends, can answer chosen paths with 404 or never, and stops on request, so
// that a test can take the network away, and can serve a file changed, as a
// new build would.
import {createServer} from 'node:http';
import {createHash} from 'node:crypto';
import {readFile, stat} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {gzipSync} from 'node:zlib';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json; charset=utf-8',
    '.webmanifest': 'application/manifest+json; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.ico': 'image/x-icon',
    '.txt': 'text/plain; charset=utf-8',
};

/** Compressing pays only for text; pictures and the module's bytes are
 *  served as they are, except the module, which compresses well. */
function compressible(type) {
    return /^(text\/|application\/(json|manifest\+json|wasm)|image\/svg)/.test(type);
}

export async function startServer(root, {missing = [], stalled = []} = {}) {
    const base = resolve(root);
    const refused = new Set(missing);
    const held = new Set(stalled); // answered never: a server that hangs
    const rewrites = new Map(); // path -> (text) => text
    const log = [];
    const sockets = new Set();
    const server = createServer(async (request, response) => {
        const entry = {path: '', status: 0, bytes: 0};
        log.push(entry);
        try {
            const url = new URL(request.url, 'http://127.0.0.1');
            let path = decodeURIComponent(url.pathname);
            if (path.endsWith('/')) path += 'index.html';
            entry.path = path;
            const file = normalize(join(base, path));
            if (file !== base && !file.startsWith(base + sep)) throw Object.assign(new Error('outside'), {code: 'ENOENT'});
            if (held.has(path.replace(/^\//, ''))) return; // the socket is cut by stop()
            if (refused.has(path.replace(/^\//, ''))) throw Object.assign(new Error('refused'), {code: 'ENOENT'});
            const info = await stat(file);
            if (!info.isFile()) throw Object.assign(new Error('not a file'), {code: 'ENOENT'});
            let body = await readFile(file);
            if (rewrites.has(path)) body = Buffer.from(rewrites.get(path)(body.toString('utf8')), 'utf8');
            const type = TYPES[extname(file).toLowerCase()] || 'application/octet-stream';
            const tag = '"' + createHash('sha1').update(body).digest('base64url') + '"';
            const headers = {'Content-Type': type, ETag: tag, 'Cache-Control': 'no-cache'};
            if (request.headers['if-none-match'] === tag) {
                entry.status = 304;
                response.writeHead(304, headers);
                response.end();
                return;
            }
            let sent = body;
            if (compressible(type) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
                sent = gzipSync(body, {level: 9});
                headers['Content-Encoding'] = 'gzip';
                headers.Vary = 'Accept-Encoding';
            }
            headers['Content-Length'] = sent.length;
            entry.status = 200;
            entry.bytes = sent.length;
            response.writeHead(200, headers);
            response.end(request.method === 'HEAD' ? undefined : sent);
        } catch (e) {
            entry.status = e.code === 'ENOENT' || e.code === 'EISDIR' || e.code === 'ENOTDIR' ? 404 : 500;
            response.writeHead(entry.status, {'Content-Type': 'text/plain; charset=utf-8'});
            response.end(entry.status === 404 ? 'not found\n' : 'server error\n');
        }
    });
    server.on('connection', (socket) => {
        sockets.add(socket);
        socket.on('close', () => sockets.delete(socket));
    });
    await new Promise((ok, fail) => {
        server.once('error', fail);
        server.listen(0, '127.0.0.1', ok);
    });
    const {port} = server.address();
    return {
        url: `http://127.0.0.1:${port}/`,
        log,
        /** From now on serves `path` as `change` makes its text. */
        rewrite(path, change) {
            rewrites.set(path, change);
        },
        /** Stops answering at once: open connections are cut too. */
        stop() {
            return new Promise((done) => {
                server.close(() => done());
                for (const socket of sockets) socket.destroy();
            });
        },
    };
}

// `node server.mjs DIR` serves DIR until interrupted, for a look by hand.
if (import.meta.url === `file://${process.argv[1]}`) {
    const served = await startServer(process.argv[2] || '.');
    console.log(served.url);
}
