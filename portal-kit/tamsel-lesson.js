// The portal guide's recipes as code, for a teacher or a student page: the token taken
// out of the address bar, each message parsed once, the teacher's items kept and
// published again after a reload, and the newest answer of each student.
/// <reference path="./tamsel.d.ts" />

/** @type {Tamsel.Limits} */
export const limits = Object.freeze({
    textLength: 33554432,
    depth: 1024,
    addressLength: 2097152,
    logLineLength: 16384,
});

const QueryKey = 'portal.query';

/**
 * @typedef {object} PageGlobals What the module reaches of the page; a test passes its own.
 * @property {Pick<Location, 'search' | 'pathname'>} location
 * @property {Pick<History, 'state' | 'replaceState'>} history
 * @property {Pick<Storage, 'getItem' | 'setItem'> | undefined} [sessionStorage]
 * @property {Tamsel.Bridge | undefined} [tamsel]
 */

/** @param {PageGlobals} page @returns {Pick<Storage, 'getItem' | 'setItem'> | null} */
function storageOf(page) {
    try {
        return page.sessionStorage || null;
    } catch (e) {
        return null;   // a document that may not use storage throws on the access
    }
}

/** @param {PageGlobals} page @param {string} key @returns {string | null} */
function read(page, key) {
    try {
        const storage = storageOf(page);
        return storage ? storage.getItem(key) : null;
    } catch (e) {
        return null;
    }
}

/** @param {PageGlobals} page @param {string} key @param {string} value */
function write(page, key, value) {
    try {
        const storage = storageOf(page);
        if (!storage)
            return false;
        storage.setItem(key, value);
        return true;
    } catch (e) {
        return false;   // full, or switched off
    }
}

/**
 * The portal's query, read once: the address's query is kept for the window's later
 * documents and taken out of the address bar, so that the token is not handed on.
 * @param {PageGlobals} [page]
 * @returns {URLSearchParams}
 */
export function takeQuery(page = /** @type {PageGlobals} */ (globalThis)) {
    const search = page.location.search;
    if (search) {
        write(page, QueryKey, search);
        // Taken out even where it cannot be kept: the token must leave the address.
        page.history.replaceState(page.history.state, '', page.location.pathname);
        return new URLSearchParams(search);
    }
    return new URLSearchParams(read(page, QueryKey) || '');
}

/**
 * The student page's lesson code, from the path segment after `quick-join`; null on the teacher's page.
 * @param {Pick<Location, 'pathname'>} location
 * @returns {string | null}
 */
export function lessonCodeOf(location) {
    const path = location.pathname.split('/');
    const at = path.indexOf('quick-join');
    if (at < 0)
        return null;
    try {
        return decodeURIComponent(path[at + 1] || '');
    } catch (e) {
        return '';   // not UTF-8 once decoded
    }
}

/**
 * A message text as an object, or undefined when it is none.
 * @param {unknown} text
 * @returns {Record<string, unknown> | undefined}
 */
export function parseMessage(text) {
    if (typeof text !== 'string')
        return undefined;
    try {
        const value = JSON.parse(text);
        return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : undefined;
    } catch (e) {
        return undefined;
    }
}

/**
 * A member of an item, read as data: an object's own member only, never one that its
 * prototype lends (`constructor`, `__proto__`); undefined for anything else.
 * @param {unknown} item
 * @param {string} key
 * @returns {Tamsel.Json | undefined}
 */
export function field(item, key) {
    if (item === null || typeof item !== 'object' || Array.isArray(item)
        || !Object.prototype.hasOwnProperty.call(item, key))
        return undefined;
    return /** @type {Record<string, Tamsel.Json>} */ (item)[key];
}

/**
 * The newest answer of each participant, by a key its answer names (the student).
 * @template [Answer=Tamsel.Json]
 */
export class NewestAnswers {
    /** @param {(answer: Answer) => unknown} keyOf the answer's key; answers without a string key are not counted */
    constructor(keyOf) {
        this.keyOf = keyOf;
        /** @type {Map<string, Answer>} */
        this.byKey = new Map();
    }

    /** @param {Answer} answer @returns {boolean} whether it counts */
    add(answer) {
        let key;
        try {
            key = this.keyOf(answer);
        } catch (e) {
            return false;
        }
        if (typeof key !== 'string')
            return false;
        // The newest goes last, as if it had been the only one.
        this.byKey.delete(key);
        this.byKey.set(key, answer);
        return true;
    }

    /** @param {string} key */
    get(key) {
        return this.byKey.get(key);
    }

    get size() {
        return this.byKey.size;
    }

    /** @returns {IterableIterator<[string, Answer]>} oldest first */
    entries() {
        return this.byKey.entries();
    }

    /** @returns {Record<string, Answer>} a plain record of them, whose prototype no key can reach */
    toRecord() {
        /** @type {Record<string, Answer>} */
        const record = Object.create(null);
        for (const [key, answer] of this.byKey)
            record[key] = answer;
        return record;
    }
}

/**
 * @typedef {object} LessonOptions
 * @property {'teacher' | 'student'} [side] by default a student's on a `quick-join` path
 * @property {string | (() => string)} [lessonCode] the teacher's code, or how to make one; kept across reloads
 * @property {string} [storageKey] where the teacher's code and items are kept
 * @property {(message: Record<string, unknown>) => void} [added] the opening, parsed
 * @property {(items: Tamsel.Json[]) => void} [changed] each change's items, parsed
 * @property {() => void} [removed] the window is closing
 * @property {(name: keyof Tamsel.Callbacks, message: Record<string, unknown> | null) => void} [called]
 *     every call the window made, its message parsed (null for none or an unreadable one)
 * @property {(problem: string) => void} [problem] a message that could not be used, a report that could not be sent
 * @property {PageGlobals & Partial<Tamsel.Callbacks>} [page] the page's window
 */

/**
 * The lesson of this window: defines the page's three functions; the page then calls `ready()`.
 * On the teacher's side every item published is kept, and published again when a new
 * document of the window is given the opening (after a reload the students start over).
 * @param {LessonOptions} [options]
 */
export function openLesson(options = {}) {
    const page = options.page || /** @type {PageGlobals & Partial<Tamsel.Callbacks>} */ (/** @type {unknown} */ (globalThis));
    const side = options.side || (lessonCodeOf(page.location) === null ? 'teacher' : 'student');
    const storageKey = options.storageKey || 'tamsel.lesson';
    const problem = options.problem || (() => {});
    const kept = side === 'teacher' ? keptLesson(page, storageKey, options.lessonCode) : null;
    let ended = false;

    /** @param {keyof Tamsel.Callbacks} name @param {Record<string, unknown> | null} message */
    function called(name, message) {
        if (options.called)
            options.called(name, message);
    }

    /** @param {readonly unknown[]} items */
    function send(items) {
        const bridge = page.tamsel;
        return !!bridge && bridge.business('onSomethingChanged', { items }, '');
    }

    // One call carries them all; should they be too long together, one call each, in order.
    function republish() {
        if (!kept || kept.items.length === 0 || send(kept.items))
            return;
        for (const item of kept.items) {
            if (!send([item]))
                problem('an item kept from before the reload could not be published again');
        }
    }

    /** @param {unknown} text */
    page.onSomethingAdded = (text) => {
        const message = parseMessage(text);
        called('onSomethingAdded', message || null);
        if (ended)
            return;
        if (!message) {
            problem('an opening that is not a JSON object: ignored');
            return;
        }
        republish();
        if (options.added)
            options.added(message);
    };

    /** @param {unknown} text */
    page.onSomethingChanged = (text) => {
        const message = parseMessage(text);
        called('onSomethingChanged', message || null);
        const items = message && message.items;
        if (ended)
            return;
        if (!Array.isArray(items)) {
            problem('a change without an array of items: ignored');
            return;
        }
        if (options.changed)
            options.changed(items);
    };

    page.onSomethingRemoved = () => {
        called('onSomethingRemoved', null);
        ended = true;
        if (options.removed)
            options.removed();
    };

    const lesson = {
        side,
        /** The teacher's lesson code; a student's from the address. */
        lessonCode: kept ? kept.lessonCode : (lessonCodeOf(page.location) || ''),
        /** @returns {readonly unknown[]} what the teacher published so far, in order */
        get items() {
            return kept ? kept.items.slice() : [];
        },
        get ended() {
            return ended;
        },
        /**
         * Sends items to the other participants; the teacher's are kept.
         * @param {readonly unknown[]} items
         */
        publish(items) {
            if (ended || !Array.isArray(items) || !send(items))
                return false;
            if (kept && !kept.add(items))
                problem('this browser keeps nothing across a reload');
            return true;
        },
        /** Ends the tool for everyone. */
        end() {
            const bridge = page.tamsel;
            if (ended || !bridge || !bridge.business('onSomethingRemoved', {}, ''))
                return false;
            ended = true;
            return true;
        },
        /** Reports ready: the teacher with the kept lesson code. Call it once the page can show what comes. */
        ready() {
            const bridge = page.tamsel;
            if (!bridge)
                return false;
            return kept ? bridge.ready({ lessonCode: kept.lessonCode }) : bridge.ready({});
        },
    };
    if (kept)
        kept.save();
    return lesson;
}

/**
 * The teacher's code and published items, as an earlier document of the window kept them.
 * @param {PageGlobals} page
 * @param {string} key
 * @param {string | (() => string) | undefined} code
 */
function keptLesson(page, key, code) {
    const earlier = parseMessage(read(page, key));
    const fresh = typeof code === 'function' ? code : () => code || '';
    const state = earlier && typeof earlier.lessonCode === 'string' && Array.isArray(earlier.items)
        ? { lessonCode: earlier.lessonCode, items: /** @type {unknown[]} */ (earlier.items) }
        : { lessonCode: fresh(), items: /** @type {unknown[]} */ ([]) };
    return {
        lessonCode: state.lessonCode,
        items: state.items,
        save() {
            return write(page, key, JSON.stringify(state));
        },
        /**
         * Keeps the items as they crossed, in JSON: a page that changes an object later
         * does not change what the students were given.
         * @param {readonly unknown[]} items
         */
        add(items) {
            /** @type {unknown[]} */
            let sent;
            try {
                sent = JSON.parse(JSON.stringify(items));
            } catch (e) {
                return false;
            }
            for (const item of sent)
                state.items.push(item);
            return this.save();
        },
    };
}
