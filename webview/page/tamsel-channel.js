// The channel's side of the bridge, in a world of its own that page scripts cannot
// reach; it runs right after qwebchannel.js, inside the same function. Reports made
// before the channel is connected wait here and leave in order.
var bridge = null;
var waiting = [];

function isText(value) {
    return typeof value === 'string';
}

// This document's address, as the page cannot change it: the view checks its origin.
function documentUrl() {
    return location.href;
}

// The browser's own origin rule, as the view applies it: local files share one origin.
function isPortal(address) {
    var portal;
    try {
        portal = new URL(address);
    } catch (e) {
        return false;
    }
    if (portal.protocol === 'file:' || portal.protocol === 'qrc:')
        return portal.protocol === location.protocol;
    return portal.origin !== 'null' && portal.origin === location.origin;
}

function deliver(message) {
    if (message.kind === 'ready')
        bridge.ready(message.url, message.report);
    else
        bridge.business(message.url, message.name, message.event, message.text);
}

function readReport(detail) {
    var parts;
    try {
        parts = JSON.parse(detail);
    } catch (e) {
        return null;
    }
    if (!Array.isArray(parts))
        return null;
    if (parts[0] === 'ready' && isText(parts[1]))
        return { kind: 'ready', url: documentUrl(), report: parts[1] };
    if (parts[0] === 'business' && isText(parts[1]) && isText(parts[2]) && isText(parts[3]))
        return { kind: 'business', url: documentUrl(), name: parts[1], event: parts[2], text: parts[3] };
    return null;
}

document.addEventListener('tamsel:report', function (event) {
    if (!isText(event.detail))
        return;
    var message = readReport(event.detail);
    if (!message)
        return;
    if (bridge)
        deliver(message);
    else
        waiting.push(message);
});

function callPage(portal, call) {
    if (!isPortal(portal)) {
        bridge.callDropped();
        return;
    }
    document.dispatchEvent(new CustomEvent('tamsel:call', { detail: JSON.stringify(call) }));
}

if (typeof qt === 'object' && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var object = channel.objects.tamselBridge;
        // Connected before the first report leaves, so that the answer to it arrives.
        object.called.connect(function (portal, name, text) {
            callPage(portal, [name, text]);
        });
        object.removed.connect(function (portal) {
            callPage(portal, ['onSomethingRemoved']);
        });
        bridge = object;
        waiting.forEach(deliver);
        waiting = [];
    });
}
