// A portal on the author's own server, with the one script tag the dev host serves: the
// README's poll, served by a server of the test's, runs its lesson in a browser tab.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { DevHost } from '../../devhost-client.js';
import { browserName, itemsWhenThere, readmePoll, recordCalls } from './lessonpages.mjs';

describe(`a portal on the author's own server in ${browserName()}`, () => {
    /** @type {DevHost} */
    let host;
    /** @type {http.Server} */
    let server;
    before(async () => {
        const folder = await readmePoll();
        // The tag the dev host printed at its start goes first into each page, as its author would put it.
        server = http.createServer(async (request, response) => {
            const tag = /<script src="[^"]+"><\/script>/.exec(host?.errors ?? '')?.[0];
            const url = new URL(request.url ?? '/', 'http://127.0.0.1');
            const side = url.pathname.startsWith('/student/') ? 'student' : url.pathname.startsWith('/teacher') ? 'teacher' : null;
            if (!side || !tag) {
                response.writeHead(404).end();
                return;
            }
            const page = await readFile(path.join(folder, `${side}.html`), 'utf8');
            response.writeHead(200, { 'Content-Type': 'text/html' });
            response.end(page.replace('<meta charset="utf-8">', `<meta charset="utf-8">${tag}`));
        });
        server.listen(0, '127.0.0.1');
        await once(server, 'listening');
        const address = /** @type {import('node:net').AddressInfo} */ (server.address());
        const base = `http://127.0.0.1:${address.port}`;
        host = await DevHost.start({
            browser: browserName(), students: 1, preparePage: recordCalls,
            args: ['--teacher-portal', `${base}/teacher`, '--student-portal', `${base}/student`],
        });
    });
    after(async () => {
        await host?.close();
        server?.close();
    });

    it('gives the pages tamsel over the dev host\'s socket, and the lesson runs', async () => {
        await host.start();
        await host.waitForReady('teacher');
        await host.waitForReady('student 1');
        const teacher = await host.page('teacher');
        await teacher.$eval('#question', (field) => { /** @type {HTMLInputElement} */ (field).value = '2 + 2?'; });
        await teacher.click('#ask');
        const items = await itemsWhenThere(await host.page('student 1'), 1);
        assert.deepEqual(items, [{ question: '2 + 2?' }]);
        assert.deepEqual(await host.problems(), []);
    });
});
