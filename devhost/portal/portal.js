// Shared by the teacher and the student page: the record of calls and small DOM helpers.
/// <reference path="./globals.d.ts" />

// Every call the plugin made into this page, in order, with its text as parsed once.
window.received = [];

/**
 * @param {keyof Tamsel.Callbacks} name
 * @param {Record<string, unknown> | null} message
 */
export function record(name, message) {
    window.received.push({ name, data: message });
}

/**
 * The bridge object may appear after this script has run, once the view's channel is up.
 * @param {(bridge: Tamsel.Bridge) => void} callback
 */
export function whenBridge(callback) {
    if (window.tamsel) {
        callback(window.tamsel);
        return;
    }
    let tries = 0;
    const timer = setInterval(() => {
        if (window.tamsel) {
            clearInterval(timer);
            callback(window.tamsel);
        } else if (++tries > 600) {
            clearInterval(timer);
            setStatus('No connection to the classroom client.');
        }
    }, 25);
}

/**
 * @param {string} id
 * @returns {HTMLElement}
 */
export function byId(id) {
    const node = document.getElementById(id);
    if (!node)
        throw new Error('the page has no #' + id);
    return node;
}

/**
 * @template {HTMLElement} T
 * @param {string} id
 * @param {new () => T} type
 * @returns {T}
 */
export function byIdAs(id, type) {
    const node = byId(id);
    if (!(node instanceof type))
        throw new Error('#' + id + ' is not a ' + type.name);
    return node;
}

/**
 * Text only: whatever arrives from other participants is never parsed as markup.
 * @param {string} id
 * @param {string} text
 */
export function setText(id, text) {
    byId(id).textContent = text;
}

/** @param {string} text */
export function setStatus(text) {
    setText('status', text);
}

/**
 * @param {string} tag
 * @param {string} [text]
 * @param {string} [className]
 */
export function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined)
        node.textContent = text;
    if (className)
        node.className = className;
    return node;
}

/**
 * Runs a page handler so that a fault in one call cannot stop the next.
 * @template {unknown[]} Args
 * @param {string} name
 * @param {(...args: Args) => void} handler
 * @returns {(...args: Args) => void}
 */
export function guarded(name, handler) {
    return (...args) => {
        try {
            handler(...args);
        } catch (e) {
            setStatus('Could not show ' + name + ': ' + (e instanceof Error ? e.message : String(e)));
        }
    };
}
