import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { examplesOf, fileOf } from '../tools/examples.mjs';
import { check } from '../tools/compile.mjs';

/** @param {string} name */
const here = (name) => fileURLToPath(new URL(name, import.meta.url));

/** The guide's examples, each a file as the check compiles it. */
function guideFiles(markdown, prefix) {
    return new Map(examplesOf(markdown).map((example, at) => [`${prefix}-${at + 1}.js`, fileOf(example)]));
}

describe('the portal guide', () => {
    const guide = readFileSync(here('../../docs/portal-api.md'), 'utf8');

    it('has every example compile against the types', () => {
        const files = guideFiles(guide, 'guide');
        assert.ok(files.size >= 5, `only ${files.size} examples found`);
        assert.deepEqual(check(files, [here('../tools/guide-page.d.ts')]), []);
    });

    it('has its examples found where they are: js, the scripts of html, json', () => {
        const markdown = 'Text\n```js\nlet a;\n```\n```html\n<p>\n<script src="x.js"></script>\n'
            + '<script>let b;\n</script>\n```\n```json\n{}\n```\n```sh\nls\n```\n```json-like\n{\n```\n';
        assert.deepEqual(examplesOf(markdown), [
            { kind: 'js', line: 3, code: 'let a;' },
            { kind: 'js', line: 8, code: 'let b;\n' },
            { kind: 'json', line: 12, code: '{}' },
        ]);
        assert.equal(fileOf(examplesOf(markdown)[0]).split('\n')[2], 'let a;');
    });
});

describe('a wrong example', () => {
    it('fails to compile, each on its own marked line', () => {
        const markdown = readFileSync(here('fixtures/wrong-guide.md'), 'utf8');
        const files = guideFiles(markdown, 'wrong');
        const problems = check(files);
        const lines = markdown.split('\n');
        const marked = new Set();
        lines.forEach((text, at) => { if (/\/\/ wrong$/.test(text)) marked.add(at + 1); });
        // The json block's mistake is the block itself: its first line.
        const json = examplesOf(markdown).find((example) => example.kind === 'json');
        marked.add(json.line);
        const failed = new Map();
        for (const problem of problems)
            failed.set(problem.file, [...(failed.get(problem.file) || []), problem.line]);
        assert.equal(failed.size, files.size, 'every wrong block fails');
        const failedLines = new Set(problems.map((problem) => problem.line));
        assert.deepEqual([...failedLines].sort(), [...marked].sort());
    });

    it('marked to be refused fails on that line once the mark is gone', () => {
        const file = here('types/wrong-examples.js');
        const text = readFileSync(file, 'utf8');
        const expected = [];
        const bare = text.split('\n').map((line, at) => {
            if (!/^\s*\/\/ @ts-expect-error/.test(line))
                return line;
            expected.push(at + 2);
            return '';
        }).join('\n');
        assert.ok(expected.length >= 10);
        const problems = check(new Map([['wrong-examples.js', bare]]));
        assert.deepEqual([...new Set(problems.map((problem) => problem.line))].sort((a, b) => a - b), expected,
            problems.map((problem) => `${problem.line}: ${problem.text}`).join('\n'));
    });
});

describe('the guide check, run by hand', () => {
    it('names each wrong line by the guide\'s own line number, and fails', () => {
        const fixture = here('fixtures/wrong-guide.md');
        const run = spawnSync(process.execPath, [here('../tools/check-guide.mjs'), fixture], { encoding: 'utf8' });
        assert.equal(run.status, 1);
        assert.match(run.stderr, /^wrong-guide\.md:8: TS2339: Property 'onSomethingAdd' does not exist/m);
        const count = examplesOf(readFileSync(fixture, 'utf8')).length;
        assert.match(run.stdout, new RegExp(`^${count} examples of wrong-guide\\.md checked, [1-9]\\d* problems$`, 'm'));
    });
});
