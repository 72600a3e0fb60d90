// The portal's side of the bridge, in the page's own world: the global `tamsel` object,
// and the view's calls of the page's global functions. It reaches the channel only
// through DOM events on this document, which no frame of another origin can send.
(function () {
    'use strict';

    // Taken now, before any page script runs, so that a page cannot bend them.
    var stringify = JSON.stringify;
    var isArray = Array.isArray;
    var charCodeAt = String.prototype.charCodeAt;
    var indexOf = String.prototype.indexOf;
    var slice = String.prototype.slice;
    var startsWith = String.prototype.startsWith;
    var keys = Object.keys;
    var create = Object.create;

    // What the window's side reads: Qt's JSON parser stops at this depth, and its binary
    // form, which carries the channel's messages, at about twice this many characters.
    // The same figures as the protocol's limits, which a test compares them with.
    var MaxDepth = 1024;
    var MaxLength = 32 * 1024 * 1024;

    // The nesting depth of a JSON text, counted without recursion; brackets inside
    // strings do not count.
    function depthOf(text) {
        var depth = 0;
        var deepest = 0;
        var inString = false;
        for (var i = 0; i < text.length; ++i) {
            var c = charCodeAt.call(text, i);
            if (inString) {
                if (c === 0x5c)          // a backslash: the next character is escaped
                    ++i;
                else if (c === 0x22)
                    inString = false;
            } else if (c === 0x22) {
                inString = true;
            } else if (c === 0x7b || c === 0x5b) {
                if (++depth > deepest)
                    deepest = depth;
            } else if (c === 0x7d || c === 0x5d) {
                --depth;
            }
        }
        return deepest;
    }

    // A text nests no deeper than it has opening brackets, counted natively, strings
    // included; most texts are decided so without reading them character by character.
    function mayBeTooDeep(text) {
        if (text.length <= 2 * MaxDepth)
            return false;
        var brackets = countOf(text, '{', 0);
        return brackets > MaxDepth || countOf(text, '[', brackets) > MaxDepth;
    }

    // How many times the character is in the text, counted on from a first count; the
    // count stops once it passes MaxDepth.
    function countOf(text, character, count) {
        for (var at = indexOf.call(text, character); at >= 0 && count <= MaxDepth;
             at = indexOf.call(text, character, at + 1))
            ++count;
        return count;
    }

    // Qt's parser drops a raw U+FEFF at the start of a string; escaped, it arrives.
    function escapeByteOrderMarks(text) {
        var at = indexOf.call(text, '\ufeff');
        if (at < 0)
            return text;
        var escaped = '';
        var from = 0;
        for (; at >= 0; at = indexOf.call(text, '\ufeff', from)) {
            escaped += slice.call(text, from, at) + '\\ufeff';
            from = at + 1;
        }
        return escaped + slice.call(text, from);
    }

    // The JSON text of a plain object as the window can read it, or null when the value
    // cannot cross: not an object, a cycle, a BigInt, a toJSON that throws or gives no
    // object, too deep or too long.
    function objectText(value) {
        if (value === null || typeof value !== 'object' || isArray(value))
            return null;
        var text;
        try {
            text = stringify(value);
        } catch (e) {
            return null;   // also a stack too small for the nesting
        }
        if (typeof text !== 'string' || charCodeAt.call(text, 0) !== 0x7b)
            return null;
        text = escapeByteOrderMarks(text);
        if (text.length > MaxLength || mayBeTooDeep(text) && depthOf(text) > MaxDepth)
            return null;
        return text;
    }

    var reports = new ReusedEvent('tamsel:report');
    var framed = Frames.framed;
    var ReadyFrame = framed('ready');
    var BusinessFrame = framed('business');
    var EmptyFrame = framed('');

    // A page sends few names, mostly the same one again: its frame is kept, not made anew.
    var lastName = '';
    var lastNameFrame = EmptyFrame;

    function framedName(value) {
        if (typeof value !== 'string')
            return EmptyFrame;
        if (value !== lastName) {
            lastName = value;
            lastNameFrame = framed(value);
        }
        return lastNameFrame;
    }

    function framedText(value) {
        return typeof value === 'string' && value.length > 0 ? framed(value) : EmptyFrame;
    }

    var api = {
        ready: function (report) {
            // A student page has nothing to report: tamsel.ready() reports an empty object.
            var text = objectText(report === undefined ? {} : report);
            if (text === null)
                return false;
            reports.dispatch(ReadyFrame + framed(text));
            return true;
        },
        business: function (name, event, text) {
            var eventText = objectText(event === undefined ? {} : event);
            if (eventText === null)
                return false;
            reports.dispatch(BusinessFrame + framedName(name) + framed(eventText) + framedText(text));
            return true;
        }
    };
    Object.defineProperty(window, 'tamsel', { value: Object.freeze(api), enumerable: true });

    var call = new Frames.Reader();
    // The view calls few functions, mostly the same one again: its name is kept, not
    // cut out of every frame. What is kept is the name as a property key, a string of its
    // own: a slice would hold on to the whole frame, text and all.
    var lastCallName = '';

    function callName(frame, start, end) {
        if (end - start !== lastCallName.length || !startsWith.call(frame, lastCallName, start)) {
            var key = create(null);
            key[slice.call(frame, start, end)] = true;
            lastCallName = keys(key)[0];
        }
        return lastCallName;
    }

    document.addEventListener('tamsel:call', function (event) {
        // The function's name, and its text when it takes one.
        if (!call.begin(event.detail) || !call.next())
            return;
        var nameStart = call.start;
        var nameEnd = call.end;
        var hasText = call.next();
        if (!call.atEnd())
            return;
        var target = window[callName(call.frame, nameStart, nameEnd)];
        if (typeof target !== 'function')
            return;   // the page does not take this call
        if (hasText)
            target.call(window, slice.call(call.frame, call.start, call.end));
        else
            target.call(window);
    });
})();
