// The README's lesson test, run as written by node's own runner with its JUnit reporter,
// against the README's poll.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { browserName, readmePoll } from './lessonpages.mjs';

const kit = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

describe('the README\'s lesson test', () => {
    it('passes under node --test and reports in JUnit', async () => {
        const readme = await readFile(path.join(kit, '..', 'README.md'), 'utf8');
        const example = [...readme.matchAll(/```js\n([\s\S]*?)```/g)].map((match) => match[1])
            .find((text) => text.includes('devhost-client.js'));
        assert.ok(example, 'the README has no lesson test');
        // Beside the poll, as the README puts it; the kit is this one, and so is the browser.
        const folder = await readmePoll();
        const project = path.dirname(folder);
        const test = path.join(project, `${path.basename(folder)}.test.mjs`);
        await mkdir(project, { recursive: true });
        await writeFile(test, example
            .replace("'./portal-kit/devhost-client.js'", JSON.stringify(path.join(kit, 'devhost-client.js')))
            .replace("serve: 'poll'", `serve: ${JSON.stringify(folder)}`)
            .replace("browser: 'firefox'", `browser: ${JSON.stringify(browserName())}`));
        const report = `${folder}.xml`;
        // A runner of its own, as the author's CI starts it: not a child of this one's.
        const env = { ...process.env };
        delete env.NODE_TEST_CONTEXT;
        await promisify(execFile)(process.execPath,
            ['--test', '--test-reporter=junit', `--test-reporter-destination=${report}`, test], { cwd: project, env });
        const junit = await readFile(report, 'utf8');
        assert.match(junit, /<testcase name="a student sees the question and the teacher the answer"/);
        assert.doesNotMatch(junit, /<failure/);
    });
});
