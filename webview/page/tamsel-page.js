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
    var addEventListener = EventTarget.prototype.addEventListener;
    var queueMicrotask = window.queueMicrotask;
    var pageConsole = window.console;
    var warn = pageConsole.warn;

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

    // What a value is, in the words of a refusal.
    function kindOf(value) {
        if (value === null)
            return 'null';
        if (isArray(value))
            return 'an array';
        var type = typeof value;
        return type === 'undefined' ? type : (type === 'object' ? 'an ' : 'a ') + type;
    }

    // Why objectText last gave null.
    var refusal = '';

    function refuse(reason) {
        refusal = reason;
        return null;
    }

    // The JSON text of a plain object as the window can read it, or null when the value
    // cannot cross: not an object, a cycle, a BigInt, a toJSON that throws or gives no
    // object, too deep or too long. The reason is left in refusal.
    function objectText(value) {
        if (value === null || typeof value !== 'object' || isArray(value))
            return refuse('is ' + kindOf(value) + ', not an object');
        var text;
        try {
            text = stringify(value);
        } catch (e) {
            // also a stack too small for the nesting
            return refuse('cannot be written as JSON (' + errorText(e) + ')');
        }
        if (typeof text !== 'string' || charCodeAt.call(text, 0) !== 0x7b)
            return refuse('is written by its toJSON as ' + (typeof text === 'string' ? 'no object' : 'nothing'));
        text = escapeByteOrderMarks(text);
        if (text.length > MaxLength)
            return refuse('is ' + text.length + ' characters of JSON, more than the ' + MaxLength + ' a report carries');
        if (mayBeTooDeep(text) && depthOf(text) > MaxDepth)
            return refuse('nests deeper than the ' + MaxDepth + ' levels a report may have');
        return text;
    }

    // An exception's text, whatever was thrown; a value whose conversion throws too is named by its type.
    function errorText(error) {
        try {
            return String(error);
        } catch (e) {
            return kindOf(error);
        }
    }

    var reports = new ReusedEvent('tamsel:report');
    var framed = Frames.framed;
    var ReadyFrame = framed('ready');
    var BusinessFrame = framed('business');
    var ProblemFrame = framed('problem');
    var EmptyFrame = framed('');

    // A warning in the page's own console, where its author looks, with the console's
    // warn as it was before any page script ran.
    function say(text) {
        try {
            warn.call(pageConsole, 'tamsel: ' + text);
        } catch (e) {
            // a console the page has taken apart: the window still hears of it
        }
    }

    // What went wrong in this document goes to the window, which tells its host, and to
    // the page's console: only what failed crosses.
    function problem(what, subject, reason) {
        say(subject + ' ' + reason);
        reports.dispatch(ProblemFrame + framed(what) + framed(subject) + framed(reason));
    }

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
            if (text === null) {
                problem('report', 'tamsel.ready', 'refused its report, which ' + refusal);
                return false;
            }
            reports.dispatch(ReadyFrame + framed(text));
            return true;
        },
        business: function (name, event, text) {
            var value = event === undefined ? {} : event;
            var eventText = objectText(value);
            if (eventText === null) {
                problem('report', 'tamsel.business', 'refused ' + nameText(name) + ': its event (the second argument) ' + refusal);
                return false;
            }
            if (name === 'onSomethingChanged')
                checkItems(value);
            reports.dispatch(BusinessFrame + framedName(name) + framed(eventText) + framedText(text));
            return true;
        }
    };

    // A change whose items are no array leaves all the same, as the page API has it, and
    // carries none: the author hears why.
    function checkItems(event) {
        var items;
        try {
            items = event.items;
        } catch (e) {
            return;   // its getter threw, and stringify, which ran it first, did not: leave it
        }
        if (!isArray(items))
            problem('report', 'tamsel.business', 'sent onSomethingChanged without items: its "items" is '
                    + (items === undefined ? 'missing' : kindOf(items) + ', not an array')
                    + ', and the change carries none');
    }

    function nameText(name) {
        return typeof name === 'string' ? '"' + name + '"' : 'an event whose name is ' + kindOf(name);
    }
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

    // Why window[name] is no function the view can call.
    function missingReason(name, target) {
        if (target === undefined)
            return 'found no function window.' + name + ' in the page (a function declared with const, let '
                   + 'or class, or inside another function or a module, is not a property of window)';
        return 'found no function in the page: window.' + name + ' is ' + kindOf(target);
    }

    // The call whose function threw, until the page's error event names the exception.
    var thrownBy = null;

    function reportThrown(message) {
        if (thrownBy === null)
            return;
        var name = thrownBy;
        thrownBy = null;
        problem('call', name, 'threw: ' + message);
    }

    // The engine reports an exception that leaves a listener right after the listener,
    // before anything else runs; the microtask says it without its text if nothing did.
    addEventListener.call(window, 'error', function (event) {
        reportThrown(String(event.message));
    }, true);

    // How many calls reached this document, for the window to tell which never did.
    var arrived = 0;

    addEventListener.call(window, 'pagehide', function () {
        reports.dispatch(framed('gone') + framed('' + arrived));
    }, true);

    document.addEventListener('tamsel:call', function (event) {
        // The function's name, and its text when it takes one.
        if (!call.begin(event.detail) || !call.next())
            return;
        var nameStart = call.start;
        var nameEnd = call.end;
        var hasText = call.next();
        if (!call.atEnd())
            return;
        // No function has an empty name: this is a note from the window for the author.
        if (nameStart === nameEnd) {
            if (hasText)
                say(slice.call(call.frame, call.start, call.end));
            return;
        }
        ++arrived;
        var name = callName(call.frame, nameStart, nameEnd);
        var target = window[name];
        if (typeof target !== 'function') {
            problem('call', name, missingReason(name, target));
            return;
        }
        // A finally lets the exception go on as it was, with its own place in the page.
        var returned = false;
        try {
            if (hasText)
                target.call(window, slice.call(call.frame, call.start, call.end));
            else
                target.call(window);
            returned = true;
        } finally {
            if (!returned) {
                thrownBy = name;
                queueMicrotask(function () { reportThrown('(the exception left no error event)'); });
            }
        }
    });
})();
