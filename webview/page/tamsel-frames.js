// Several texts in one DOM event between the page's world and the channel's: each text
// as its length, a colon and the text itself. Unlike a JSON array around them, neither
// side escapes, scans or copies the texts inside; the channel's world passes them on
// unread, and the view reads them. The page's world loads this before its own script,
// inside the same function, so it leaves no global behind.
var Frames = (function () {
    'use strict';

    // Taken now, before any page script runs, so that a page cannot bend them.
    var indexOf = String.prototype.indexOf;
    var charCodeAt = String.prototype.charCodeAt;

    // A length has at most this many digits: no text of a frame reaches ten billion characters.
    var MaxDigits = 10;

    // One text as a frame holds it. A report's frame is made by concatenating these
    // in one expression: an array of its texts would be garbage of every report.
    function framed(text) {
        return text.length + ':' + text;
    }

    // The texts of a frame are read in place, one after another, and only the caller
    // slices out those it keeps: reading a frame makes no array and no string.
    function Reader() {
        this.frame = '';
        this.start = 0;   // where the text read last begins
        this.end = 0;     // and where it ends: the next text's length begins there
    }

    // Begins a frame; false when the value is not a string.
    Reader.prototype.begin = function (frame) {
        if (typeof frame !== 'string')
            return false;
        this.frame = frame;
        this.start = 0;
        this.end = 0;
        return true;
    };

    Reader.prototype.atEnd = function () {
        return this.end === this.frame.length;
    };

    // Reads the next text's bounds into start and end; false at the frame's end or
    // where it is not a frame.
    Reader.prototype.next = function () {
        var frame = this.frame;
        var at = this.end;
        if (at >= frame.length)
            return false;
        var colon = indexOf.call(frame, ':', at);
        if (colon <= at || colon - at > MaxDigits)
            return false;
        var length = 0;
        for (var i = at; i < colon; ++i) {
            var digit = charCodeAt.call(frame, i) - 0x30;
            if (digit < 0 || digit > 9)
                return false;
            length = length * 10 + digit;
        }
        var end = colon + 1 + length;
        if (end > frame.length)
            return false;
        this.start = colon + 1;
        this.end = end;
        return true;
    };

    return { framed: framed, Reader: Reader };
})();
