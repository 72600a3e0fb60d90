// A student's side: shows the question as the teacher revises it and sends the chosen answer.
(function () {
    'use strict';
    var p = window.portal;

    // Every item of every change, in the order they arrived.
    window.items = [];

    var segments = window.location.pathname.split('/');
    var code = '';
    try {
        code = decodeURIComponent(segments[segments.length - 1] || '');
    } catch (e) {
        code = '';
    }
    var user = p.queryObject('user');
    var name = typeof user.name === 'string' && user.name.length > 0 ? user.name : 'A student';
    var current = null;
    var ended = false;

    function answer(option, button) {
        if (!window.tamsel || !current || ended)
            return;
        Array.prototype.forEach.call(p.byId('choices').children, function (other) {
            other.classList.toggle('chosen', other === button);
        });
        var item = { answer: { student: name, revision: current.revision, option: option } };
        window.tamsel.business('onSomethingChanged', { items: [item] }, '');
        p.setText('answer', 'You answered: ' + option);
    }

    function showQuestion(item) {
        current = item;
        p.setText('question', item.question);
        var choices = p.byId('choices');
        choices.textContent = '';
        item.options.forEach(function (option) {
            var button = p.element('button', option);
            button.addEventListener('click', function () { answer(option, button); });
            button.disabled = ended;
            choices.appendChild(button);
        });
        p.setText('answer', '');
    }

    function isQuestion(item) {
        return item && typeof item.question === 'string' && Array.isArray(item.options);
    }

    window.onSomethingAdded = p.guarded('onSomethingAdded', function (message) {
        var snapshot = (message && message.data) || {};
        if (typeof snapshot.title === 'string' && snapshot.title.length > 0)
            p.setText('title', snapshot.title);
        p.setStatus('Joined. The teacher is writing the question.');
    });

    window.onSomethingChanged = p.guarded('onSomethingChanged', function (payload) {
        var items = (payload && Array.isArray(payload.items)) ? payload.items : [];
        items.forEach(function (item) {
            window.items.push(item);
            if (isQuestion(item)) {
                showQuestion(item);
                p.byId('updates').appendChild(p.element('li', item.question));
                p.setStatus('Version ' + item.revision + ' of the question.');
            }
        });
    });

    window.onSomethingRemoved = p.guarded('onSomethingRemoved', function () {
        ended = true;
        Array.prototype.forEach.call(p.byId('choices').children, function (button) {
            button.disabled = true;
        });
        p.setStatus('The teacher has ended the question.');
    });

    p.setText('code', code || '—');
    p.setText('who', 'Joined as ' + name);

    p.whenBridge(function (bridge) {
        bridge.ready({});
    });
})();
