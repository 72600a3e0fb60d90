// The page API in a browser tab is the engine's: the same frozen tamsel, the same refusals
// (which the window hears as problem rows), and the window's secret out of the address bar.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { DevHost } from '../../devhost-client.js';
import { browserName, readmePoll } from './lessonpages.mjs';

describe(`the page API in ${browserName()}`, () => {
    /** @type {DevHost} */
    let host;
    before(async () => {
        // Pages that leave their address alone, unlike the demo's, which take the query out.
        host = await DevHost.start({ browser: browserName(), students: 1, serve: await readmePoll() });
        await host.start();
        await host.waitForReady('teacher');
        await host.waitForReady('student 1');
    });
    after(async () => {
        await host?.close();
    });

    it('takes the window\'s secret out of the address bar, and keeps it for a reload', async () => {
        const student = await host.page('student 1');
        assert.doesNotMatch(await student.evaluate(() => location.href), /tamsel-bridge/);
        assert.match(await student.evaluate(() => location.search), /token=/);
        await student.reload();
        await host.waitForReady('student 1');
        assert.doesNotMatch(await student.evaluate(() => location.href), /tamsel-bridge/);
    });

    it('gives the page the engine\'s tamsel, whose refusals reach the window', async () => {
        const student = await host.page('student 1');
        const outcome = await student.evaluate(() => {
            const api = /** @type {any} */ (window).tamsel;
            return {
                frozen: Object.isFrozen(api),
                functions: Object.keys(api).sort(),
                notAnObject: api.ready(42),
                noItems: api.business('onSomethingChanged', { items: 5 }, ''),
            };
        });
        assert.deepEqual(outcome, { frozen: true, functions: ['business', 'ready'], notAnObject: false, noItems: true });
        await host.settle();
        const problems = (await host.problems()).filter((row) => row.window === 'student 1').map((row) => row.payload);
        assert.ok(problems.some((text) => text.includes('tamsel.ready refused its report, which is a number, not an object')), problems.join('\n'));
        assert.ok(problems.some((text) => text.includes('its "items" is a number, not an array')), problems.join('\n'));
    });
});
