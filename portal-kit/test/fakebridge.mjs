// A fake of what the window sets up in a page: `tamsel`, the address, the history and
// the window's sessionStorage, each kept where a test can read it.

/**
 * @param {{ href?: string, storage?: Map<string, string>, refuseLongerThan?: number }} [options]
 */
export function fakePage(options = {}) {
    const url = new URL(options.href || 'tamsel://teacher/?channel=quorvia&token=s3cret&user=%7B%7D');
    const storage = options.storage || new Map();
    const page = {
        /** Every report the page made: [name, event] for business, ['ready', report] for ready. */
        reports: /** @type {[string, any][]} */ ([]),
        storage,
        location: {
            get search() { return url.search; },
            get pathname() { return url.pathname; },
            get href() { return url.href; },
        },
        history: {
            state: null,
            /** @param {unknown} state @param {string} title @param {string} address */
            replaceState(state, title, address) {
                const next = new URL(address, url);
                url.search = next.search;
                url.pathname = next.pathname;
                url.hash = next.hash;
            },
        },
        sessionStorage: {
            /** @param {string} key */
            getItem: (key) => storage.has(key) ? storage.get(key) : null,
            /** @param {string} key @param {string} value */
            setItem: (key, value) => { storage.set(key, String(value)); },
        },
        tamsel: {
            /** @param {unknown} report */
            ready(report) {
                page.reports.push(['ready', report]);
                return true;
            },
            /** @param {string} name @param {unknown} event */
            business(name, event) {
                // The window carries an event as JSON, and refuses one it cannot.
                const text = JSON.stringify(event);
                if (options.refuseLongerThan !== undefined && text.length > options.refuseLongerThan)
                    return false;
                page.reports.push([name, JSON.parse(text)]);
                return true;
            },
        },
    };
    return page;
}
