// The demo lesson with its pages in browser tabs: every item reaches every student page
// once and in order, across a student's reload, the teacher's reload, a late joiner and a rejoin.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { DevHost } from '../../devhost-client.js';
import { browserName, itemsWhenThere, reachedItems, recordCalls } from './lessonpages.mjs';

/**
 * @param {import('puppeteer-core').Page} teacher
 * @param {string} question
 * @param {string[]} options
 */
async function publish(teacher, question, options) {
    await teacher.waitForFunction(() => !(/** @type {HTMLButtonElement} */ (document.getElementById('publish'))).disabled);
    await teacher.$eval('#question', (field, text) => { /** @type {HTMLTextAreaElement} */ (field).value = text; }, question);
    await teacher.$eval('#options', (field, text) => { /** @type {HTMLTextAreaElement} */ (field).value = text; }, options.join('\n'));
    await teacher.$eval('#options', (field) => field.dispatchEvent(new Event('input', { bubbles: true })));
    await teacher.click('#publish');
}

/** @param {Array<{ revision?: number }>} items */
const revisions = (items) => items.map((item) => item.revision);

describe(`the demo lesson in ${browserName()}`, () => {
    /** @type {DevHost} */
    let host;
    before(async () => {
        host = await DevHost.start({ browser: browserName(), students: 2, preparePage: recordCalls });
    });
    after(async () => {
        await host?.close();
    });

    it('brings every item to every student once, in order, through reloads and a late joiner', async () => {
        await host.start();
        await host.waitForReady('teacher');
        await host.waitForReady('student 1');
        await host.waitForReady('student 2');
        const teacher = await host.page('teacher');

        await publish(teacher, 'Which planet is the largest?', ['Mars', 'Jupiter', 'Venus']);
        for (const name of ['student 1', 'student 2'])
            assert.deepEqual(revisions(await itemsWhenThere(await host.page(name), 1)), [1]);

        // A student's reload: the new document is caught up with the lesson so far.
        const first = await host.page('student 1');
        await first.reload();
        await host.waitForReady('student 1');
        assert.deepEqual(revisions(await itemsWhenThere(first, 1)), [1]);

        await publish(teacher, 'Which planet is the largest in our solar system?', ['Mars', 'Jupiter', 'Venus', 'Earth']);
        await host.reload('teacher');
        await host.join();
        await host.waitForReady('student 3');
        await host.settle();
        await publish(await host.page('teacher'), 'And the smallest?', ['Mercury', 'Mars']);

        for (const name of ['student 1', 'student 2', 'student 3'])
            assert.deepEqual(revisions(await itemsWhenThere(await host.page(name), 3)), [1, 2, 3], name);
        // Nothing more comes once the lesson has settled: no item twice.
        await host.settle();
        for (const name of ['student 1', 'student 2', 'student 3'])
            assert.deepEqual(revisions(await reachedItems(await host.page(name))), [1, 2, 3], name);

        // A student who leaves and comes back gets a new window, caught up in full.
        await host.rejoin(2);
        await host.waitForReady('student 2');
        assert.deepEqual(revisions(await itemsWhenThere(await host.page('student 2'), 3)), [1, 2, 3]);
        assert.deepEqual(await host.problems(), []);
    });
});
