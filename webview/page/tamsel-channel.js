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

// The page's frame goes on behind the id unread: the view reads and checks it.
function deliver(detail) {
    bridge.report = ownFrame + detail;
}

document.addEventListener('tamsel:report', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string')
        return;
    if (bridge)
        deliver(detail);
    else
        waiting.push(detail);
});

var calls = new ReusedEvent('tamsel:call');

if (typeof qt === 'object' && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var object = channel.objects.tamselBridge;
        // Connected before the first report leaves, so that the answer to it arrives.
        object.called.connect(function (frame) {
            if (frame.startsWith(ownFrame))
                calls.dispatch(frame.slice(ownFrame.length));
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
