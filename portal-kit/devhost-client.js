// A lesson test's hold on the dev host: it starts tamsel-devhost with its windows' pages
// in browser tabs, opens each window as a Puppeteer page, and plays lesson steps over the
// dev host's control channel (JSON lines on a socket handed to it at its start, so no
// other process can reach it).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import readline from 'node:readline';

const kitFolder = path.dirname(fileURLToPath(import.meta.url));
const ControlFd = 3;

/**
 * @typedef {object} DevHostOptions
 * @property {'chromium' | 'firefox' | 'engine'} [browser] the browser the pages live in (default
 *   chromium); 'engine' keeps them in the dev host's own engine, under xvfb-run, with no page() of theirs
 * @property {string} [devhost] the dev host program (default $TAMSEL_DEVHOST, else the build's)
 * @property {string} [serve] a portal folder to serve, in place of the demo portal
 * @property {number} [students] students in the room at the start (default 2)
 * @property {string[]} [args] more of the dev host's options
 * @property {boolean} [headless] no browser window on the screen (default true)
 * @property {string} [executablePath] the browser program (default Debian's)
 * @property {(page: import('puppeteer-core').Page, name: string) => Promise<void>} [preparePage]
 *   runs before each window's page opens its address, e.g. to add evaluateOnNewDocument scripts
 */

/**
 * @typedef {object} TrafficRow
 * @property {number} row
 * @property {number} time milliseconds since the dev host started
 * @property {string} crossing host-to-plugin, plugin-to-host, plugin-to-page, page-to-plugin, client or problem
 * @property {string} window
 * @property {string} call
 * @property {string} payload the token written ***
 */

/** @param {'chromium' | 'firefox'} browser */
function debianBrowser(browser) {
    return browser === 'firefox' ? '/usr/bin/firefox-esr' : '/usr/bin/chromium';
}

export class DevHost {
    /**
     * Starts the dev host and the browser, and waits for the control channel to answer.
     * @param {DevHostOptions} [options]
     */
    static async start(options = {}) {
        const host = new DevHost(options);
        await host.#launch();
        return host;
    }

    /** @type {DevHostOptions} */
    #options;
    /** @type {import('node:child_process').ChildProcess | null} */
    #process = null;
    /** @type {import('puppeteer-core').Browser | null} */
    #browser = null;
    /** @type {Map<string, { context: import('puppeteer-core').BrowserContext, page: Promise<import('puppeteer-core').Page> }>} */
    #windows = new Map();
    /** @type {Map<string, Array<(page: import('puppeteer-core').Page) => void>>} */
    #waitingForWindow = new Map();
    /** @type {Map<number, (answer: any) => void>} */
    #answers = new Map();
    #nextId = 1;
    /** What the dev host wrote on its error output, for a failing test to show. */
    errors = '';
    /** @type {import('node:net').Socket | null} */
    #control = null;

    /** @param {DevHostOptions} options */
    constructor(options) {
        this.#options = options;
    }

    async #launch() {
        const options = this.#options;
        const browser = options.browser ?? 'chromium';
        if (browser !== 'engine') {
            const { default: puppeteer } = await import('puppeteer-core');
            const root = typeof process.getuid === 'function' && process.getuid() === 0;
            this.#browser = await puppeteer.launch({
                browser: browser === 'firefox' ? 'firefox' : 'chrome',
                executablePath: options.executablePath ?? debianBrowser(browser),
                headless: options.headless ?? true,
                // Chromium will not start as root with its sandbox on.
                args: browser === 'chromium' && root ? ['--no-sandbox'] : [],
            });
        }
        const program = options.devhost ?? process.env.TAMSEL_DEVHOST
            ?? path.join(kitFolder, '..', 'build', 'bin', 'tamsel-devhost');
        const args = ['--control-fd', String(ControlFd), '--students', String(options.students ?? 2)];
        if (browser !== 'engine')
            args.unshift('--browser', 'none');
        if (options.serve)
            args.push('--serve', options.serve);
        args.push(...(options.args ?? []));
        // The engine needs a display: a virtual one of its own, as the README's commands do.
        const [command, commandArgs, platform] = browser === 'engine'
            ? ['xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', program, ...args], 'xcb']
            : [program, args, process.env.QT_QPA_PLATFORM || 'offscreen'];
        const child = spawn(command, commandArgs, {
            stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
            env: {
                ...process.env,
                QT_QPA_PLATFORM: platform,
                QTWEBENGINE_CHROMIUM_FLAGS: process.env.QTWEBENGINE_CHROMIUM_FLAGS || '--disable-gpu',
            },
        });
        this.#process = child;
        child.stderr?.setEncoding('utf8');
        child.stderr?.on('data', (text) => { this.errors += text; });
        this.#control = /** @type {import('node:net').Socket} */ (child.stdio[ControlFd]);
        const lines = readline.createInterface({ input: this.#control });
        lines.on('line', (line) => this.#read(line));
        const exited = once(child, 'exit').then(([code]) => {
            throw new Error(`the dev host ended (status ${code}) before it answered:\n${this.errors}`);
        });
        // Nothing to play, but an answer: the dev host is listening.
        await Promise.race([this.#ask({ steps: [] }), exited]);
    }

    /** @param {string} line */
    #read(line) {
        let message;
        try {
            message = JSON.parse(line);
        } catch {
            return;
        }
        if (message.event === 'window')
            this.#open(message.name, message.address);
        else if (message.event === 'closed')
            this.#close(message.name);
        else if (typeof message.id === 'number' && this.#answers.has(message.id)) {
            const answer = this.#answers.get(message.id);
            this.#answers.delete(message.id);
            answer?.(message);
        }
    }

    /**
     * Each window in a browser context of its own, as each engine window has a profile
     * of its own: nothing is shared between windows.
     * @param {string} name
     * @param {string} address carries the window's token and secret: never logged
     */
    #open(name, address) {
        const browser = this.#browser;
        if (!browser)
            return;
        const old = this.#windows.get(name);
        if (old)
            old.context.close().catch(() => {});
        const opening = browser.createBrowserContext().then(async (context) => {
            const page = await context.newPage();
            if (this.#options.preparePage)
                await this.#options.preparePage(page, name);
            await page.goto(address);
            return { context, page };
        });
        const entry = {
            context: /** @type {any} */ (null),
            page: opening.then((opened) => opened.page),
        };
        opening.then((opened) => { entry.context = opened.context; }).catch(() => {});
        this.#windows.set(name, entry);
        entry.page.then((page) => {
            for (const waiter of this.#waitingForWindow.get(name) ?? [])
                waiter(page);
            this.#waitingForWindow.delete(name);
        }).catch(() => {});
    }

    /** @param {string} name */
    #close(name) {
        const entry = this.#windows.get(name);
        this.#windows.delete(name);
        entry?.page.then(() => entry.context?.close()).catch(() => {});
    }

    /** @param {object} command */
    #ask(command) {
        const id = this.#nextId++;
        return new Promise((resolve) => {
            this.#answers.set(id, resolve);
            this.#control?.write(JSON.stringify({ id, ...command }) + '\n');
        });
    }

    /**
     * Plays lesson script steps (the dev host's own, as in a lesson script) and resolves
     * once they have run; rejects with the step's message when one fails.
     * @param {...object} steps
     */
    async steps(...steps) {
        const answer = /** @type {{ ok: boolean, message: string }} */ (await this.#ask({ steps }));
        if (!answer.ok)
            throw new Error(answer.message);
        return answer.message;
    }

    start() { return this.steps({ do: 'start' }); }
    join() { return this.steps({ do: 'join' }); }
    /** @param {number} student */
    rejoin(student) { return this.steps({ do: 'rejoin', student }); }
    /** A reload of the window's page as its user's F5, done once the new page reported ready. @param {string} window */
    reload(window) { return this.steps({ do: 'reload', window }); }
    /** @param {string} window */
    waitForReady(window) { return this.steps({ do: 'waitForReady', window }); }
    /** Nothing held, no page loading, for ms. @param {number} [ms] */
    settle(ms) { return this.steps(ms === undefined ? { do: 'settle' } : { do: 'settle', ms }); }
    /**
     * The rough network for one window or all.
     * @param {{ window?: string, delay?: number, jitter?: number, reorderWindow?: number }} settings
     */
    network(settings) { return this.steps({ do: 'network', ...settings }); }

    /**
     * The window's page, once the window has opened.
     * @param {string} name "teacher" or "student N"
     * @returns {Promise<import('puppeteer-core').Page>}
     */
    page(name) {
        const entry = this.#windows.get(name);
        if (entry)
            return entry.page;
        return new Promise((resolve) => {
            const waiting = this.#waitingForWindow.get(name) ?? [];
            waiting.push(resolve);
            this.#waitingForWindow.set(name, waiting);
        });
    }

    /** The names of the windows open now. */
    windows() {
        return [...this.#windows.keys()];
    }

    /**
     * The traffic from a row on.
     * @param {number} [from]
     * @returns {Promise<TrafficRow[]>}
     */
    async traffic(from = 0) {
        const answer = /** @type {{ rows: TrafficRow[] }} */ (await this.#ask({ traffic: { from } }));
        return answer.rows;
    }

    /** The problem rows of the traffic: pages that failed, refusals, uncaught errors. */
    async problems() {
        return (await this.traffic()).filter((row) => row.crossing === 'problem');
    }

    /** Ends the dev host and the browser. */
    async close() {
        const child = this.#process;
        this.#process = null;
        if (child && child.exitCode === null) {
            const exited = once(child, 'exit');
            this.#control?.end();
            const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
            await exited;
            clearTimeout(timer);
        }
        await this.#browser?.close();
        this.#browser = null;
    }
}
