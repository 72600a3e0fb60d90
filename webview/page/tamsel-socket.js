// The socket's side of the bridge in a browser tab: the same reports and calls as the
// engine's channel, over a WebSocket to the window. It runs in a function of its own
// right after the page's side and before any page script, with socketAddress set.
var SecretKey = 'tamsel-bridge';
var warn = console.warn;
var pageConsole = console;

function say(text) {
    try {
        warn.call(pageConsole, 'tamsel: ' + text);
    } catch (e) {
        // a console the page has taken apart
    }
}

// The window's secret comes in the address's fragment, which no server sees. It leaves
// the address bar at once and stays with this tab, for its reloads.
var secret = (function () {
    var storage = null;
    try {
        storage = window.sessionStorage;
    } catch (e) {
        // storage switched off: the tab then cannot reload into its window
    }
    var match = /^#tamsel-bridge=([0-9a-f]{32})(?:&(.*))?$/.exec(location.hash);
    if (!match)
        return storage ? storage.getItem(SecretKey) : null;
    var rest = match[2] ? '#' + match[2] : '';
    history.replaceState(history.state, '', location.pathname + location.search + rest);
    if (storage)
        storage.setItem(SecretKey, match[1]);
    return match[1];
})();

var socket = null;
var connected = false;
var waiting = [];
var leaving = false;

function deliver(detail) {
    socket.send(ownFrame + detail);
}

document.addEventListener('tamsel:report', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string')
        return;
    if (connected)
        deliver(detail);
    else if (socket)
        waiting.push(detail);
});

addEventListener('pagehide', function () {
    leaving = true;
}, true);

var calls = new ReusedEvent('tamsel:call');

if (!secret) {
    say('this tab was opened without its window\'s secret: open the address the dev host gave for it');
} else {
    socket = new WebSocket(socketAddress + secret);
    socket.onopen = function () {
        // The first message names this document; its origin is the browser's to say.
        socket.send(documentId);
        connected = true;
        waiting.forEach(deliver);
        waiting = [];
    };
    socket.onmessage = function (message) {
        var frame = message.data;
        if (typeof frame !== 'string')
            return;
        if (frame === 'reload') {
            location.reload();
            return;
        }
        if (frame.startsWith(ownFrame))
            calls.dispatch(frame.slice(ownFrame.length));
    };
    socket.onclose = function (event) {
        connected = false;
        if (!leaving)
            say('the window closed this page\'s connection' + (event.reason ? ': ' + event.reason : ''));
    };
}
