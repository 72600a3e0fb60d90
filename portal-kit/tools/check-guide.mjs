// Checks every example of the portal guide against tamsel.d.ts: `node tools/check-guide.mjs [guide.md]`.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { examplesOf, fileOf } from './examples.mjs';
import { check } from './compile.mjs';

const kit = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const guide = process.argv[2] || path.join(kit, '..', 'docs', 'portal-api.md');
// The names the guide's examples say are the page's own.
const pageOwn = path.join(kit, 'tools', 'guide-page.d.ts');

const examples = examplesOf(readFileSync(guide, 'utf8'));
const files = new Map(examples.map((example, at) => [`guide-example-${at + 1}.js`, fileOf(example)]));
const problems = check(files, [pageOwn]);
for (const problem of problems)
    console.error(`${path.basename(guide)}:${problem.line}: TS${problem.code}: ${problem.text}`);
console.log(`${examples.length} examples of ${path.basename(guide)} checked, ${problems.length} problems`);
process.exitCode = problems.length === 0 && examples.length > 0 ? 0 : 1;
