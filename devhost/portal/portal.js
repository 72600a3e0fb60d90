// Shared by the teacher and the student page: the bridge, the record of calls, small DOM helpers.
(function () {
    'use strict';

    // Every call the plugin made into this page, in order, with its text already parsed.
    window.received = [];

    function record(name, text) {
        var data = null;
        if (typeof text === 'string' && text.length > 0) {
            try {
                data = JSON.parse(text);
            } catch (e) {
                data = { unreadable: text };
            }
        }
        window.received.push({ name: name, data: data });
        return data;
    }

    // The bridge object may appear after this script has run, once the view's channel is up.
    function whenBridge(callback) {
        if (window.tamsel) {
            callback(window.tamsel);
            return;
        }
        var tries = 0;
        var timer = setInterval(function () {
            if (window.tamsel) {
                clearInterval(timer);
                callback(window.tamsel);
            } else if (++tries > 600) {
                clearInterval(timer);
                setStatus('No connection to the classroom client.');
            }
        }, 25);
    }

    function query(name) {
        return new URLSearchParams(window.location.search).get(name) || '';
    }

    function queryObject(name) {
        try {
            var value = JSON.parse(query(name));
            return value && typeof value === 'object' ? value : {};
        } catch (e) {
            return {};
        }
    }

    function byId(id) {
        return document.getElementById(id);
    }

    // Text only: whatever arrives from other participants is never parsed as markup.
    function setText(id, text) {
        byId(id).textContent = text;
    }

    function setStatus(text) {
        setText('status', text);
    }

    function element(tag, text, className) {
        var node = document.createElement(tag);
        if (text !== undefined)
            node.textContent = text;
        if (className)
            node.className = className;
        return node;
    }

    // Runs a page function as the plugin calls it, so that a fault in one call cannot stop the next.
    function guarded(name, handler) {
        return function (text) {
            var data = record(name, text);
            try {
                handler(data);
            } catch (e) {
                setStatus('Could not show ' + name + ': ' + e.message);
            }
        };
    }

    window.portal = {
        whenBridge: whenBridge,
        query: query,
        queryObject: queryObject,
        byId: byId,
        setText: setText,
        setStatus: setStatus,
        element: element,
        guarded: guarded,
    };
})();
