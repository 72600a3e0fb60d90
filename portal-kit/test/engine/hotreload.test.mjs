// Hot reload with the pages in the dev host's own engine: a file of the served folder
// saved during the lesson reloads the windows that loaded it, and the lesson goes on.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile } from 'node:fs/promises';
import path from 'node:path';
import { DevHost } from '../../devhost-client.js';
import { readmePoll } from '../browser/lessonpages.mjs';

describe('hot reload in the engine', () => {
    /** @type {DevHost} */
    let host;
    /** @type {string} */
    let folder;
    before(async () => {
        folder = await readmePoll();
        host = await DevHost.start({ browser: 'engine', students: 1, serve: folder });
    });
    after(async () => {
        await host?.close();
    });

    it('reloads the student window when student.html is saved, and the lesson goes on with every item once', async () => {
        await host.start();
        await host.waitForReady('teacher');
        await host.waitForReady('student 1');
        await host.steps(
            { do: 'fill', window: 'teacher', selector: '#question', text: '2 + 2?' },
            { do: 'click', window: 'teacher', selector: '#ask' },
            { do: 'waitFor', window: 'student 1', js: "document.querySelector('#question').textContent === '2 + 2?'" },
            // A mark of this document, which a reload takes with it.
            { do: 'eval', window: 'student 1', js: 'window.beforeTheSave = true' });
        const before = (await host.traffic()).length;
        await appendFile(path.join(folder, 'student.html'), '\n<!-- saved again -->\n');
        await host.steps({ do: 'waitFor', window: 'student 1', js: 'window.beforeTheSave === undefined' });
        await host.waitForReady('student 1');
        await host.steps(
            { do: 'waitFor', window: 'student 1', js: "document.querySelector('#question').textContent === '2 + 2?'" },
            { do: 'settle' });
        const rows = (await host.traffic(before));
        const reloads = rows.filter((row) => row.crossing === 'client' && row.call === 'reload');
        assert.deepEqual(reloads.map((row) => row.window), ['student 1']);
        // The new document got the question once, in the lesson given again.
        const changes = rows.filter((row) => row.crossing === 'plugin-to-page' && row.window === 'student 1'
            && row.call === 'onSomethingChanged');
        assert.deepEqual(changes.map((row) => JSON.parse(row.payload).items), [[{ question: '2 + 2?' }]]);
        assert.deepEqual(await host.problems(), []);
    });
});
