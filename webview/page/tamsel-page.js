// The portal's side of the bridge, in the page's own world: the global `tamsel` object,
// and the view's calls of the page's global functions. It reaches the channel only
// through DOM events on this document, which no frame of another origin can send.
(function () {
    'use strict';

    // Taken now, before any page script runs, so that a page cannot bend them.
    var stringify = JSON.stringify;
    var parse = JSON.parse;
    var isArray = Array.isArray;
    var CustomEventType = CustomEvent;
    var dispatch = EventTarget.prototype.dispatchEvent;

    function objectText(value) {
        if (value === null || typeof value !== 'object' || isArray(value))
            return '{}';
        try {
            var text = stringify(value);
            return typeof text === 'string' ? text : '{}';
        } catch (e) {
            return '{}';   // a cycle, a BigInt, a throwing toJSON
        }
    }

    function stringOrEmpty(value) {
        return typeof value === 'string' ? value : '';
    }

    function send(message) {
        dispatch.call(document, new CustomEventType('tamsel:report', { detail: stringify(message) }));
    }

    var api = {
        ready: function (report) {
            send(['ready', objectText(report)]);
        },
        business: function (name, event, text) {
            send(['business', stringOrEmpty(name), objectText(event), stringOrEmpty(text)]);
        }
    };
    Object.defineProperty(window, 'tamsel', { value: Object.freeze(api), enumerable: true });

    document.addEventListener('tamsel:call', function (event) {
        var call;
        try {
            call = parse(event.detail);
        } catch (e) {
            return;
        }
        if (!isArray(call) || typeof call[0] !== 'string')
            return;
        var target = window[call[0]];
        if (typeof target !== 'function')
            return;   // the page does not take this call
        if (call.length > 1)
            target.call(window, stringOrEmpty(call[1]));
        else
            target.call(window);
    });
})();
