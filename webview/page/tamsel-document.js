// Loaded by the window's side of the bridge (the channel's world in the engine, the
// socket client in a browser tab) inside its own function.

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

// Every frame to or from the view begins with this document's id as its first text.
var ownFrame = documentId.length + ':' + documentId;
