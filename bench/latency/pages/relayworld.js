// The bare relay's channel in a world of its own, as the route keeps its channel from
// the page: the page's texts arrive as DOM events and leave as writes of the endpoint's
// property, and delivered texts go on to the page as DOM events. One event object
// carries all that go to the page, the least a crossing between the worlds takes.
var relay = null;
var pageListening = false;
var toPage = document.createEvent('CustomEvent');

// The other page is told to begin once this page listens and the channel is connected.
function listening() {
    if (relay && pageListening)
        relay.listening();
}

document.addEventListener('relay:send', function (event) {
    relay.text = event.detail;
});
document.addEventListener('relay:done', function (event) {
    relay.done(event.detail);
});
document.addEventListener('relay:listening', function () {
    pageListening = true;
    listening();
});

new QWebChannel(qt.webChannelTransport, function (channel) {
    relay = channel.objects.relay;
    relay.delivered.connect(function (text) {
        toPage.initCustomEvent('relay:delivered', false, false, text);
        document.dispatchEvent(toPage);
    });
    listening();
});
