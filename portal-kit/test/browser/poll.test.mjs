// The README's two-file portal, served by the dev host with its pages in browser tabs:
// every question reaches every student once, in order, across reloads and a late joiner,
// and a file saved during the lesson reloads the windows that show it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile } from 'node:fs/promises';
import path from 'node:path';
import { DevHost } from '../../devhost-client.js';
import { browserName, itemsWhenThere, reachedItems, readmePoll, recordCalls } from './lessonpages.mjs';

/**
 * @param {import('puppeteer-core').Page} teacher
 * @param {string} question
 */
async function ask(teacher, question) {
    await teacher.$eval('#question', (field, text) => { /** @type {HTMLInputElement} */ (field).value = text; }, question);
    await teacher.click('#ask');
}

/** @param {Array<{ question?: string }>} items */
const questions = (items) => items.map((item) => item.question);

describe(`the README's poll in ${browserName()}`, () => {
    /** @type {DevHost} */
    let host;
    /** @type {string} */
    let folder;
    before(async () => {
        folder = await readmePoll();
        host = await DevHost.start({ browser: browserName(), students: 1, serve: folder, preparePage: recordCalls });
        await host.start();
        await host.waitForReady('teacher');
        await host.waitForReady('student 1');
    });
    after(async () => {
        await host?.close();
    });

    it('brings every question to every student once, in order, through reloads and a late joiner', async () => {
        const first = await host.page('student 1');
        await ask(await host.page('teacher'), '2 + 2?');
        assert.deepEqual(questions(await itemsWhenThere(first, 1)), ['2 + 2?']);

        await first.reload();
        await host.waitForReady('student 1');
        assert.deepEqual(questions(await itemsWhenThere(first, 1)), ['2 + 2?']);

        await ask(await host.page('teacher'), '3 + 3?');
        assert.deepEqual(questions(await itemsWhenThere(first, 2)), ['2 + 2?', '3 + 3?']);

        // This portal keeps nothing across a reload: its lesson starts again, in new student
        // windows, and goes on from there.
        await host.reload('teacher');
        await host.waitForReady('student 1');
        await ask(await host.page('teacher'), '4 + 4?');
        await host.join();
        await host.waitForReady('student 2');
        await ask(await host.page('teacher'), '5 + 5?');

        const expected = ['4 + 4?', '5 + 5?'];
        for (const name of ['student 1', 'student 2'])
            assert.deepEqual(questions(await itemsWhenThere(await host.page(name), 2)), expected, name);
        await host.settle();
        for (const name of ['student 1', 'student 2'])
            assert.deepEqual(questions(await reachedItems(await host.page(name))), expected, name);

        // A student's answer reaches the teacher's page.
        const student = await host.page('student 1');
        await student.type('#answer', '10');
        await student.click('#send');
        const teacher = await host.page('teacher');
        await teacher.waitForFunction(() => document.querySelector('#answers')?.textContent === '10');
        assert.deepEqual(await host.problems(), []);
    });

    it('reloads the students\' windows when student.html is saved, and goes on with every item once', async () => {
        const students = [await host.page('student 1'), await host.page('student 2')];
        const reloaded = students.map((page) => page.waitForNavigation());
        await appendFile(path.join(folder, 'student.html'), '\n<!-- saved again -->\n');
        await Promise.all(reloaded);
        await host.waitForReady('student 1');
        await host.waitForReady('student 2');
        await ask(await host.page('teacher'), '6 + 6?');
        const expected = ['4 + 4?', '5 + 5?', '6 + 6?'];
        for (const page of students)
            assert.deepEqual(questions(await itemsWhenThere(page, 3)), expected);
        await host.settle();
        for (const page of students)
            assert.deepEqual(questions(await reachedItems(page)), expected);
        const reloads = (await host.traffic()).filter((row) => row.crossing === 'client' && row.call === 'reload');
        assert.deepEqual(reloads.map((row) => row.window).sort(), ['student 1', 'student 2']);
    });
});
