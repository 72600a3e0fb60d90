// The teacher's part, shared by the route's page and the bare relay's: once told to
// begin, one change at a time; the student answers each with how long it took to
// arrive, and the answer's own arrival closes the round trip. send takes the change
// as an object; finish gets both lists of times once all events are done.
function clock() {
    return performance.timeOrigin + performance.now();
}

function TeacherRun(send, finish) {
    var query = new URLSearchParams(location.search);
    var warmup = Number(query.get('warmup'));
    var events = Number(query.get('events'));
    var oneWay = [];
    var roundTrip = [];
    var seq = 0;
    var sentAt = 0;
    var running = false;

    function next() {
        sentAt = clock();
        send({items: [{seq: seq, sentAt: sentAt}]});
    }

    // Every text that reaches the teacher: the start signal, or a student's answer.
    this.got = function (text) {
        var back = clock();
        var items = JSON.parse(text).items;
        var last = items[items.length - 1] || {};
        if (last.go === true && !running) {
            running = true;
            next();
            return;
        }
        if (!running || last.seq !== seq)
            return;
        if (seq >= warmup) {
            oneWay.push(last.latency);
            roundTrip.push(back - sentAt);
        }
        ++seq;
        if (seq < warmup + events)
            next();
        else
            finish(oneWay, roundTrip);
    };
}
