// The teacher's side: picks the lesson code, publishes each version of the question,
// counts the answers to each version, and ends the question once the teacher confirms.
// The code and every published version live in sessionStorage too: a reload starts the
// question over for the students and brings back their answers, but not what this page
// published, so the page publishes it again.
(function () {
    'use strict';
    var p = window.portal;
    var SAVED_KEY = 'tamsel-demo.teacher';

    // Letters and digits that cannot be mistaken for one another when read aloud or copied.
    var CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
    var MIN_OPTIONS = 2;

    function lessonCode() {
        var bytes = new Uint8Array(6);
        window.crypto.getRandomValues(bytes);
        var code = '';
        for (var i = 0; i < bytes.length; ++i)
            code += CODE_ALPHABET[bytes[i] % CODE_ALPHABET.length];
        return code;
    }

    // What an earlier document of this window published: { code, items }, or null.
    function loadSaved() {
        try {
            var saved = JSON.parse(window.sessionStorage.getItem(SAVED_KEY) || 'null');
            if (saved && typeof saved.code === 'string' && Array.isArray(saved.items))
                return saved;
        } catch (e) {
            // No storage, or an unreadable value: the page starts afresh.
        }
        return null;
    }

    var saved = loadSaved() || { code: lessonCode(), items: [] };

    var state = {
        code: saved.code,
        revision: 0,
        started: false,
        ended: false,
        // Every published version by its revision, and the answers to each: an answer
        // belongs to the version the student saw, never to a later one.
        versions: {},
        answers: {},
    };
    window.teacherState = state;

    function keep() {
        try {
            window.sessionStorage.setItem(SAVED_KEY, JSON.stringify(saved));
        } catch (e) {
            p.setStatus('This browser keeps nothing across a reload: ' + e.message);
        }
    }

    function remember(item) {
        state.revision = item.revision;
        state.versions[item.revision] = item;
        state.answers[item.revision] = state.answers[item.revision] || {};
        p.byId('published').appendChild(p.element('li', item.question + ' (' + item.options.join(' / ') + ')'));
    }

    function options() {
        return p.byId('options').value.split('\n')
            .map(function (line) { return line.trim(); })
            .filter(function (line) { return line.length > 0; });
    }

    // Why the form cannot be published as it is; an empty text when it can.
    function problem(question, choices) {
        if (question.length === 0)
            return 'Write a question first.';
        if (choices.length < MIN_OPTIONS)
            return 'Give at least ' + MIN_OPTIONS + ' options, one a line.';
        var seen = {};
        for (var i = 0; i < choices.length; ++i) {
            if (seen[choices[i]])
                return 'The option "' + choices[i] + '" is there twice.';
            seen[choices[i]] = true;
        }
        return '';
    }

    function publish() {
        if (!window.tamsel || !state.started || state.ended)
            return false;
        var question = p.byId('question').value.trim();
        var choices = options();
        var why = problem(question, choices);
        p.setText('problem', why);
        if (why)
            return false;
        var item = { revision: state.revision + 1, question: question, options: choices };
        if (!window.tamsel.business('onSomethingChanged', { items: [item] }, '')) {
            p.setStatus('The classroom client could not take this version.');
            return false;
        }
        remember(item);
        saved.items.push(item);
        keep();
        p.setStatus('Published version ' + state.revision + '.');
        showTally();
        return true;
    }

    // The count of each option of the newest version, in the order the options were given.
    function tally() {
        var version = state.versions[state.revision];
        if (!version)
            return [];
        var answers = state.answers[state.revision] || {};
        return version.options.map(function (option) {
            var count = Object.keys(answers).filter(function (name) { return answers[name] === option; }).length;
            return { option: option, count: count };
        });
    }
    window.teacherTally = tally;

    function tallyText() {
        var counts = tally();
        if (counts.length === 0)
            return 'nothing was published';
        return counts.map(function (row) { return row.option + ': ' + row.count; }).join(', ');
    }

    function showTally() {
        var list = p.byId('tally');
        list.textContent = '';
        var version = state.versions[state.revision];
        p.setText('tally-version', version ? 'version ' + state.revision : '—');
        if (!version) {
            list.appendChild(p.element('li', 'Nothing published yet.', 'muted'));
            return;
        }
        tally().forEach(function (row) {
            list.appendChild(p.element('li', row.option + ': ' + row.count));
        });
        var answers = state.answers[state.revision] || {};
        var who = p.byId('answers');
        who.textContent = '';
        Object.keys(answers).sort().forEach(function (name) {
            who.appendChild(p.element('li', name + ': ' + answers[name]));
        });
    }

    function askToEnd() {
        if (!window.tamsel || state.ended)
            return false;
        p.setText('confirm-text', 'End the question for everyone? Answers to version '
            + state.revision + ': ' + tallyText() + '.');
        p.byId('confirm').hidden = false;
        return true;
    }

    function end() {
        if (!window.tamsel || state.ended)
            return false;
        state.ended = true;
        p.byId('confirm').hidden = true;
        p.byId('publish').disabled = true;
        p.byId('end').disabled = true;
        p.setStatus('Question ended. Final answers: ' + tallyText() + '.');
        window.tamsel.business('onSomethingRemoved', {}, '');
        return true;
    }

    window.onSomethingAdded = p.guarded('onSomethingAdded', function (payload) {
        var snapshot = (payload && payload.data) || {};
        state.started = true;
        if (typeof snapshot.title === 'string' && snapshot.title.length > 0)
            p.setText('title', snapshot.title);
        p.byId('publish').disabled = false;
        p.byId('end').disabled = false;
        // After a reload the students start over: they get every version again, in order,
        // before the answers to them come back in the next call.
        if (Object.keys(state.versions).length === 0)
            saved.items.forEach(remember);
        if (saved.items.length > 0) {
            window.tamsel.business('onSomethingChanged', { items: saved.items }, '');
            showTally();
            p.setStatus('Lesson open again with version ' + state.revision + '. Students join with code '
                + state.code + '.');
            return;
        }
        p.setStatus('Lesson open. Students join with code ' + state.code + '.');
    });

    // Students' answers, passed on by the classroom client.
    window.onSomethingChanged = p.guarded('onSomethingChanged', function (payload) {
        var items = (payload && Array.isArray(payload.items)) ? payload.items : [];
        items.forEach(function (item) {
            var answer = item && item.answer;
            if (!answer || typeof answer.student !== 'string' || typeof answer.option !== 'string')
                return;
            var version = state.versions[answer.revision];
            if (!version || version.options.indexOf(answer.option) < 0)
                return;
            state.answers[answer.revision][answer.student] = answer.option;
        });
        showTally();
    });

    window.onSomethingRemoved = p.guarded('onSomethingRemoved', function () {
        state.ended = true;
        p.setStatus('The classroom client closed this question.');
    });

    p.byId('publish').addEventListener('click', publish);
    p.byId('end').addEventListener('click', askToEnd);
    p.byId('confirm-end').addEventListener('click', end);
    p.byId('cancel-end').addEventListener('click', function () { p.byId('confirm').hidden = true; });
    p.setText('code', state.code);
    keep();

    p.whenBridge(function (bridge) {
        p.setStatus('Opening the lesson…');
        bridge.ready({ lessonCode: state.code });
    });
})();
