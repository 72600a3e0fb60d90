// What the browser lesson tests share: the browser they run in, the README's poll portal
// as files, and a record of every call that reaches a page.
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repository = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

/** @returns {'chromium' | 'firefox'} */
export function browserName() {
    return process.env.TAMSEL_BROWSER === 'firefox' ? 'firefox' : 'chromium';
}

/** The README's two-file portal, written out as the README has it, in a folder of its own. */
export async function readmePoll() {
    const readme = await readFile(path.join(repository, 'README.md'), 'utf8');
    const pages = [...readme.matchAll(/```html\n([\s\S]*?)```/g)].map((match) => match[1]);
    const folder = await mkdtemp(path.join(tmpdir(), 'tamsel-poll-'));
    for (const side of ['teacher', 'student']) {
        const page = pages.find((text) => text.includes(`<title>Poll: ${side}</title>`));
        if (!page)
            throw new Error(`the README has no poll/${side}.html`);
        await writeFile(path.join(folder, `${side}.html`), page);
    }
    return folder;
}

/**
 * Records every call of the window that reaches the page's functions, in each document
 * from its start: window.reachedCalls, [name, text] pairs.
 * @param {import('puppeteer-core').Page} page
 */
export async function recordCalls(page) {
    await page.evaluateOnNewDocument(() => {
        /** @type {Array<[string, string]>} */
        const calls = [];
        Object.defineProperty(window, 'reachedCalls', { value: calls });
        // A call crosses as texts, each its length, a colon and itself: the name, then its text.
        document.addEventListener('tamsel:call', (event) => {
            const frame = /** @type {CustomEvent} */ (event).detail;
            /** @type {string[]} */
            const texts = [];
            for (let at = 0; at < frame.length;) {
                const colon = frame.indexOf(':', at);
                const length = Number(frame.slice(at, colon));
                texts.push(frame.slice(colon + 1, colon + 1 + length));
                at = colon + 1 + length;
            }
            if (texts[0])
                calls.push([texts[0], texts[1] ?? '']);
        }, true);
    });
}

/**
 * The items of every change that reached the page's current document, in order.
 * @param {import('puppeteer-core').Page} page
 */
export async function reachedItems(page) {
    const calls = /** @type {Array<[string, string]>} */ (await page.evaluate(() => /** @type {any} */ (window).reachedCalls));
    return calls.filter(([name]) => name === 'onSomethingChanged').flatMap(([, text]) => JSON.parse(text).items);
}

/**
 * Waits until the page's current document holds this many items, and gives them.
 * @param {import('puppeteer-core').Page} page
 * @param {number} count
 */
export async function itemsWhenThere(page, count) {
    await page.waitForFunction((n) => {
        const calls = /** @type {Array<[string, string]>} */ (/** @type {any} */ (window).reachedCalls);
        return calls.filter(([name]) => name === 'onSomethingChanged')
            .reduce((total, [, text]) => total + JSON.parse(text).items.length, 0) >= n;
    }, { timeout: 15000 }, count);
    return reachedItems(page);
}
