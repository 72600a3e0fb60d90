// Several texts in one DOM event between the page's world and the channel's: each text
// as its length, a colon and the text itself. Unlike a JSON array around them, neither
// side escapes, scans or copies the texts inside; the channel's world passes them on
// unread, and the view reads them. The page's world loads this before its own script,
// inside the same function, so it leaves no global behind.
var Frames = (function () {
    'use strict';

    // Taken now, before any page script runs, so that a page cannot bend them.
    var indexOf = String.prototype.indexOf;
    var slice = String.prototype.slice;
    var charCodeAt = String.prototype.charCodeAt;

    // A length has at most this many digits: no text of a frame reaches ten billion characters.
    var MaxDigits = 10;

    function join(texts) {
        var frame = '';
        for (var i = 0; i < texts.length; ++i)
            frame += texts[i].length + ':' + texts[i];
        return frame;
    }

    // The texts of a frame, or null when the value is not one.
    function split(frame) {
        if (typeof frame !== 'string')
            return null;
        var texts = [];
        for (var at = 0; at < frame.length;) {
            var colon = indexOf.call(frame, ':', at);
            if (colon <= at || colon - at > MaxDigits)
                return null;
            var length = 0;
            for (var i = at; i < colon; ++i) {
                var digit = charCodeAt.call(frame, i) - 0x30;
                if (digit < 0 || digit > 9)
                    return null;
                length = length * 10 + digit;
            }
            var end = colon + 1 + length;
            if (end > frame.length)
                return null;
            texts[texts.length] = slice.call(frame, colon + 1, end);
            at = end;
        }
        return texts;
    }

    return { join: join, split: split };
})();
