// One DOM event object for all the events of a type that cross between the worlds on
// this document: a new one for each costs about a microsecond, and garbage whose
// collection later messages wait for. An event sent while the last one is still being
// dispatched (by a listener of it) gets an object of its own. Both worlds load this
// before their own script, inside the same function, so it leaves no global behind.
var ReusedEvent = (function () {
    'use strict';

    // Taken now, before any page script runs, so that a page cannot bend them.
    var createEvent = Document.prototype.createEvent;
    var initCustomEvent = CustomEvent.prototype.initCustomEvent;
    var dispatchEvent = EventTarget.prototype.dispatchEvent;

    return function (type) {
        var event = createEvent.call(document, 'CustomEvent');
        var dispatching = false;

        this.dispatch = function (detail) {
            if (dispatching) {
                var other = createEvent.call(document, 'CustomEvent');
                initCustomEvent.call(other, type, false, false, detail);
                dispatchEvent.call(document, other);
                return;
            }
            initCustomEvent.call(event, type, false, false, detail);
            dispatching = true;
            try {
                dispatchEvent.call(document, event);
            } finally {
                dispatching = false;
            }
        };
    };
})();
