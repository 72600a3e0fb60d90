// The channel's side of the bridge, in a world of its own that page scripts cannot
// reach; it runs right after qwebchannel.js, inside the same function. Reports made
// before the channel is connected wait here and leave in order.
var bridge = null;
var waiting = [];

// After a reload the page's channel transport still carries the signals the previous
// document connected, so a call meant for that document can come in before this
// document's objects exist. It is not for this one (calls go only to the document that
// reported ready): qwebchannel.js's warning about it is dropped, and all else it says
// goes on to the console. Its functions run later than this line, and see this console.
var console = (function (real) {
    var filtered = Object.create(real);
    filtered.warn = function (text) {
        if (typeof text === 'string' && text.lastIndexOf('Unhandled signal: ', 0) === 0)
            return;
        real.warn.apply(real, arguments);
    };
    return filtered;
})(window.console);

// This document's own id: the view addresses its calls to the document that last
// reported ready, and every other document drops them, a new one of the same address
// included, since the view catches that one up when it reports ready itself.
var documentId = (function () {
    var words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.prototype.map.call(words, function (word) {
        return ('00000000' + word.toString(16)).slice(-8);
    }).join('');
})();

// Other origins get at most this document's origin as referrer, in document.referrer
// as in requests (the view sets the request header itself). The policy is the
// document's once its element has been seen, so the element is taken out again.
(function () {
    function setPolicy() {
        var meta = document.createElement('meta');
        meta.name = 'referrer';
        meta.content = 'strict-origin-when-cross-origin';
        document.documentElement.appendChild(meta);
        meta.remove();
    }
    if (document.documentElement) {
        setPolicy();
        return;
    }
    new MutationObserver(function (records, observer) {
        if (!document.documentElement)
            return;
        observer.disconnect();
        setPolicy();
    }).observe(document, { childList: true });
})();

function deliver(message) {
    if (message.kind === 'ready')
        bridge.ready(documentId, message.report);
    else
        bridge.business(documentId, message.name, message.event, message.text);
}

// A report's texts: its kind, then the report, or the name, event and text of a business event.
function readReport(detail) {
    var parts = Frames.split(detail);
    if (parts === null)
        return null;
    if (parts.length === 2 && parts[0] === 'ready')
        return { kind: 'ready', report: parts[1] };
    if (parts.length === 4 && parts[0] === 'business')
        return { kind: 'business', name: parts[1], event: parts[2], text: parts[3] };
    return null;
}

document.addEventListener('tamsel:report', function (event) {
    var message = readReport(event.detail);
    if (!message)
        return;
    if (bridge)
        deliver(message);
    else
        waiting.push(message);
});

function callPage(target, call) {
    if (target !== documentId)
        return;
    document.dispatchEvent(new CustomEvent('tamsel:call', { detail: Frames.join(call) }));
}

if (typeof qt === 'object' && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var object = channel.objects.tamselBridge;
        // Connected before the first report leaves, so that the answer to it arrives.
        object.called.connect(function (target, name, text) {
            callPage(target, [name, text]);
        });
        object.removed.connect(function (target) {
            callPage(target, ['onSomethingRemoved']);
        });
        // This document's origin, as the page cannot change it, and nothing more of its
        // address: the engine's own debug lines show what crosses the channel, and the
        // address carries the token.
        object.attach(documentId, location.protocol + '//' + location.host);
        bridge = object;
        waiting.forEach(deliver);
        waiting = [];
    });
}
