// The teacher's side: picks the lesson code, publishes each version of the question, ends it.
(function () {
    'use strict';
    var p = window.portal;

    // Letters and digits that cannot be mistaken for one another when read aloud or copied.
    var CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

    function lessonCode() {
        var bytes = new Uint8Array(6);
        window.crypto.getRandomValues(bytes);
        var code = '';
        for (var i = 0; i < bytes.length; ++i)
            code += CODE_ALPHABET[bytes[i] % CODE_ALPHABET.length];
        return code;
    }

    var state = {
        code: lessonCode(),
        revision: 0,
        started: false,
        ended: false,
        answers: {},
    };
    window.teacherState = state;

    function options() {
        return p.byId('options').value.split('\n')
            .map(function (line) { return line.trim(); })
            .filter(function (line) { return line.length > 0; });
    }

    function publish() {
        var question = p.byId('question').value.trim();
        if (!window.tamsel || !state.started || state.ended || question.length === 0)
            return false;
        state.revision += 1;
        var item = { revision: state.revision, question: question, options: options() };
        window.tamsel.business('onSomethingChanged', { items: [item] }, '');
        var line = p.element('li', item.question + ' (' + item.options.join(' / ') + ')');
        p.byId('published').appendChild(line);
        p.setStatus('Published version ' + state.revision + '.');
        return true;
    }

    function end() {
        if (!window.tamsel || state.ended)
            return false;
        state.ended = true;
        p.byId('publish').disabled = true;
        p.byId('end').disabled = true;
        p.setStatus('Question ended.');
        window.tamsel.business('onSomethingRemoved', {}, '');
        return true;
    }

    function showAnswers() {
        var list = p.byId('answers');
        list.textContent = '';
        var names = Object.keys(state.answers).sort();
        if (names.length === 0) {
            list.appendChild(p.element('li', 'No answers yet.', 'muted'));
            return;
        }
        names.forEach(function (name) {
            list.appendChild(p.element('li', name + ': ' + state.answers[name]));
        });
    }

    window.onSomethingAdded = p.guarded('onSomethingAdded', function (payload) {
        var snapshot = (payload && payload.data) || {};
        state.started = true;
        if (typeof snapshot.title === 'string' && snapshot.title.length > 0)
            p.setText('title', snapshot.title);
        p.byId('publish').disabled = false;
        p.byId('end').disabled = false;
        p.setStatus('Lesson open. Students join with code ' + state.code + '.');
    });

    // Students' answers, passed on by the classroom client.
    window.onSomethingChanged = p.guarded('onSomethingChanged', function (payload) {
        var items = (payload && Array.isArray(payload.items)) ? payload.items : [];
        items.forEach(function (item) {
            var answer = item && item.answer;
            if (answer && typeof answer.student === 'string' && typeof answer.option === 'string')
                state.answers[answer.student] = answer.option;
        });
        showAnswers();
    });

    window.onSomethingRemoved = p.guarded('onSomethingRemoved', function () {
        state.ended = true;
        p.setStatus('The classroom client closed this question.');
    });

    p.byId('publish').addEventListener('click', publish);
    p.byId('end').addEventListener('click', end);
    p.setText('code', state.code);

    p.whenBridge(function (bridge) {
        p.setStatus('Opening the lesson…');
        bridge.ready({ lessonCode: state.code });
    });
})();
