import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openLesson, takeQuery, lessonCodeOf, parseMessage, NewestAnswers, field } from '../tamsel-lesson.js';
import { fakePage } from './fakebridge.mjs';

const Opening = JSON.stringify({
    data: { data: { lessonCode: 'K7Q2' }, items: [], title: 'Quick question' },
    layout: {},
});

/** A teacher page of a window whose sessionStorage is `storage`, opened and ready. */
function teacherPage(storage, options = {}) {
    const page = fakePage({ storage, ...options.page });
    const seen = [];
    const lesson = openLesson({
        page,
        lessonCode: () => 'CODE' + storage.size,
        added: (message) => seen.push(['added', message, page.reports.length]),
        changed: (items) => seen.push(['changed', items]),
        removed: () => seen.push(['removed']),
        problem: (text) => seen.push(['problem', text]),
        ...options.lesson,
    });
    lesson.ready();
    return { page, lesson, seen };
}

describe('a teacher reload', () => {
    it('publishes the kept items again, in order, before the page hears of the opening', () => {
        const storage = new Map();
        const first = teacherPage(storage);
        first.page.onSomethingAdded(Opening);
        assert.equal(first.lesson.publish([{ revision: 1 }]), true);
        assert.equal(first.lesson.publish([{ revision: 2 }, { revision: 3 }]), true);

        const again = teacherPage(storage);
        assert.deepEqual(again.page.reports, [['ready', { lessonCode: first.lesson.lessonCode }]]);
        again.page.onSomethingAdded(Opening);
        assert.deepEqual(again.page.reports.slice(1),
            [['onSomethingChanged', { items: [{ revision: 1 }, { revision: 2 }, { revision: 3 }] }]]);
        // The page's handler runs once the students have the question again.
        assert.equal(again.seen[0][0], 'added');
        assert.equal(again.seen[0][2], 2);
        assert.deepEqual(again.lesson.items, [{ revision: 1 }, { revision: 2 }, { revision: 3 }]);

        again.page.onSomethingChanged(JSON.stringify({ items: [{ answer: 'a' }] }));
        assert.deepEqual(again.seen[1], ['changed', [{ answer: 'a' }]]);
    });

    it('publishes again after every reload, and not at all on a fresh window', () => {
        const storage = new Map();
        const fresh = teacherPage(storage);
        fresh.page.onSomethingAdded(Opening);
        assert.deepEqual(fresh.page.reports.map(([name]) => name), ['ready']);
        fresh.lesson.publish([{ q: 1 }]);
        for (let reload = 0; reload < 2; ++reload) {
            const again = teacherPage(storage);
            again.page.onSomethingAdded(Opening);
            assert.deepEqual(again.page.reports[1], ['onSomethingChanged', { items: [{ q: 1 }] }]);
            assert.equal(again.page.reports.length, 2);
        }
    });

    it('keeps the lesson code it drew, and draws a new one for a new window', () => {
        const storage = new Map();
        const code = teacherPage(storage).lesson.lessonCode;
        assert.equal(teacherPage(storage).lesson.lessonCode, code);
        assert.notEqual(teacherPage(new Map([['x', '1']])).lesson.lessonCode, code);
    });

    it('publishes one item a call when all of them together are too long for one', () => {
        const storage = new Map();
        const long = 'x'.repeat(60);
        const first = teacherPage(storage, { page: { refuseLongerThan: 100 } });
        first.lesson.publish([{ long, n: 1 }]);
        first.lesson.publish([{ long, n: 2 }]);
        const again = teacherPage(storage, { page: { refuseLongerThan: 100 } });
        again.page.onSomethingAdded(Opening);
        assert.deepEqual(again.page.reports.slice(1), [
            ['onSomethingChanged', { items: [{ long, n: 1 }] }],
            ['onSomethingChanged', { items: [{ long, n: 2 }] }],
        ]);
    });

    it('keeps what was sent, whatever the page does with its objects later', () => {
        const storage = new Map();
        const first = teacherPage(storage);
        const item = { question: 'Q', options: ['a', 'b'], skipped: undefined, when: new Date(0) };
        first.lesson.publish([item]);
        item.options.push('c');
        item.question = 'changed';
        const sent = { question: 'Q', options: ['a', 'b'], when: '1970-01-01T00:00:00.000Z' };
        assert.deepEqual(first.lesson.items, [sent]);
        first.page.onSomethingAdded(Opening);
        assert.deepEqual(first.page.reports.at(-1), ['onSomethingChanged', { items: [sent] }]);
        assert.deepEqual(teacherPage(storage).lesson.items, [sent]);
    });

    it('keeps only what the window took', () => {
        const storage = new Map();
        const first = teacherPage(storage, { page: { refuseLongerThan: 20 } });
        assert.equal(first.lesson.publish([{ text: 'x'.repeat(30) }]), false);
        assert.equal(first.lesson.publish([{ n: 1 }]), true);
        assert.deepEqual(teacherPage(storage).lesson.items, [{ n: 1 }]);
    });

    it('starts afresh from a kept lesson it cannot read', () => {
        for (const kept of ['{', 'null', '[]', '{"lessonCode":7,"items":[]}', '{"lessonCode":"A","items":{}}']) {
            const { lesson, page } = teacherPage(new Map([['tamsel.lesson', kept]]));
            assert.equal(lesson.lessonCode, 'CODE1', kept);
            assert.deepEqual(lesson.items, [], kept);
            page.onSomethingAdded(Opening);
            assert.equal(page.reports.length, 1, kept);
        }
    });
});

describe('the address', () => {
    it('loses its query, token included, and the window keeps it for later documents', () => {
        const storage = new Map();
        const page = fakePage({ storage, href: 'tamsel://student/quick-join/K7Q2?token=s3cret&lang=en' });
        const query = takeQuery(page);
        assert.equal(query.get('token'), 's3cret');
        assert.equal(page.location.href, 'tamsel://student/quick-join/K7Q2');
        assert.doesNotMatch(page.location.href, /s3cret/);

        const reloaded = fakePage({ storage, href: 'tamsel://student/quick-join/K7Q2' });
        assert.equal(takeQuery(reloaded).get('lang'), 'en');

        const reopened = fakePage({ storage, href: 'tamsel://student/quick-join/K7Q2?token=new' });
        assert.equal(takeQuery(reopened).get('token'), 'new');
        assert.equal(takeQuery(fakePage({ storage, href: 'tamsel://student/quick-join/K7Q2' })).get('token'), 'new');
    });

    it('loses the token even where the window keeps nothing', () => {
        const page = fakePage({ href: 'tamsel://teacher/?token=s3cret' });
        page.sessionStorage = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
        assert.equal(takeQuery(page).get('token'), 's3cret');
        assert.equal(page.location.href, 'tamsel://teacher/');
    });

    it('gives the student its lesson code, decoded once', () => {
        const cases = [['/quick-join/K7Q2', 'K7Q2'], ['/quick-join/A%2FB', 'A/B'], ['/quick-join/', ''],
            ['/quick-join/%252E', '%2E'], ['/quick-join/%E0%A4%A', ''], ['/', null]];
        for (const [pathname, code] of cases)
            assert.equal(lessonCodeOf({ pathname }), code, pathname);
    });
});

describe('the newest answer of each student', () => {
    it('wins over the earlier ones, and comes last', () => {
        const answers = new NewestAnswers((answer) => answer.student);
        answers.add({ student: 'Ada', option: 'yes' });
        answers.add({ student: 'Bo', option: 'no' });
        answers.add({ student: 'Ada', option: 'no' });
        assert.equal(answers.size, 2);
        assert.deepEqual(answers.get('Ada'), { student: 'Ada', option: 'no' });
        assert.deepEqual([...answers.entries()].map(([who]) => who), ['Bo', 'Ada']);
    });

    it('counts no answer without a string key, and survives a key function that throws', () => {
        const answers = new NewestAnswers((answer) => answer.who.name);
        assert.equal(answers.add({ who: { name: 7 } }), false);
        assert.equal(answers.add({}), false);
        assert.equal(answers.add({ who: { name: 'Cy' } }), true);
        assert.equal(answers.size, 1);
    });

    it('keeps prototype names as students, and no prototype changes', () => {
        const answers = new NewestAnswers((answer) => answer.student);
        const items = JSON.parse('[{"student":"__proto__","option":"a"},{"student":"constructor","option":"b"},'
            + '{"student":"hasOwnProperty","option":"c"}]');
        for (const item of items)
            assert.equal(answers.add(item), true);
        const record = answers.toRecord();
        assert.deepEqual(Object.keys(record), ['__proto__', 'constructor', 'hasOwnProperty']);
        assert.equal(Object.getPrototypeOf(record), null);
        assert.equal(record.__proto__.option, 'a');
        assert.equal(Object.prototype.option, undefined);
        assert.equal(typeof {}.hasOwnProperty, 'function');
        assert.equal(JSON.stringify(record), '{"__proto__":{"student":"__proto__","option":"a"},'
            + '"constructor":{"student":"constructor","option":"b"},"hasOwnProperty":{"student":"hasOwnProperty","option":"c"}}');
    });
});

describe('messages', () => {
    it('are parsed once for the record and the handler alike', () => {
        const parse = JSON.parse;
        let parsed = 0;
        const calls = [];
        const page = fakePage({ href: 'tamsel://student/quick-join/K7Q2' });
        openLesson({
            page,
            called: (name, message) => calls.push([name, message]),
            changed: (items) => calls.push(['items', items]),
        });
        JSON.parse = (...args) => { ++parsed; return parse(...args); };
        try {
            page.onSomethingChanged('{"items":[{"a":1}]}');
        } finally {
            JSON.parse = parse;
        }
        assert.equal(parsed, 1);
        assert.equal(calls[1][1], calls[0][1].items);
    });

    it('that are bad never throw, reach no handler and change no prototype', () => {
        const problems = [];
        const handled = [];
        const page = fakePage({ href: 'tamsel://student/quick-join/K7Q2' });
        openLesson({
            page,
            added: () => handled.push('added'),
            changed: () => handled.push('changed'),
            problem: (text) => problems.push(text),
        });
        const bad = [undefined, null, 42, '', '{', 'null', '[]', '"text"', '{"__proto__":{"polluted":1}}'];
        for (const text of bad)
            assert.doesNotThrow(() => page.onSomethingAdded(text));
        for (const text of [...bad, '{"items":{}}', '{"items":"a"}', '{"items":null}', '{"__proto__":{"items":[1]}}'])
            assert.doesNotThrow(() => page.onSomethingChanged(text));
        assert.equal(({}).polluted, undefined);
        assert.equal(({}).items, undefined);
        assert.deepEqual(handled, ['added']);   // '{"__proto__":…}' is an object: an opening, as the window may send
        assert.equal(problems.length, bad.length - 1 + bad.length + 4);
    });

    it('parse as objects only', () => {
        assert.deepEqual(parseMessage('{"items":[]}'), { items: [] });
        for (const text of ['[]', 'null', '1', '{', undefined, {}])
            assert.equal(parseMessage(text), undefined);
    });
});

describe('a student page', () => {
    it('reports ready with nothing, keeps nothing, and hears nothing after the end', () => {
        const storage = new Map();
        const page = fakePage({ storage, href: 'tamsel://student/quick-join/K%207?token=t' });
        const seen = [];
        const lesson = openLesson({ page, changed: (items) => seen.push(items), removed: () => seen.push('removed') });
        assert.equal(lesson.side, 'student');
        assert.equal(lesson.lessonCode, 'K 7');
        lesson.ready();
        assert.deepEqual(page.reports, [['ready', {}]]);
        assert.equal(lesson.publish([{ answer: 1 }]), true);
        assert.deepEqual(lesson.items, []);
        assert.equal(storage.size, 0);
        page.onSomethingChanged('{"items":[1]}');
        page.onSomethingRemoved();
        page.onSomethingChanged('{"items":[2]}');
        assert.deepEqual(seen, [[1], 'removed']);
        assert.equal(lesson.publish([{ answer: 2 }]), false);
        assert.equal(lesson.end(), false);
    });

    it('ends the tool once', () => {
        const page = fakePage({ href: 'tamsel://student/quick-join/K' });
        const lesson = openLesson({ page });
        assert.equal(lesson.end(), true);
        assert.equal(lesson.end(), false);
        assert.deepEqual(page.reports, [['onSomethingRemoved', {}]]);
    });

    it('reports nothing without a bridge', () => {
        const page = fakePage({ href: 'tamsel://student/quick-join/K' });
        delete page.tamsel;
        const lesson = openLesson({ page });
        assert.equal(lesson.ready(), false);
        assert.equal(lesson.publish([1]), false);
    });
});

describe('an item member', () => {
    it('is read from the item itself, never from its prototype', () => {
        const item = JSON.parse('{"student":"Ada","__proto__":"x","n":0}');
        assert.equal(field(item, 'student'), 'Ada');
        assert.equal(field(item, '__proto__'), 'x');
        assert.equal(field(item, 'n'), 0);
        for (const [value, key] of [[{}, 'constructor'], [{}, 'toString'], [[1], '0'], [null, 'a'], ['ab', 'length']])
            assert.equal(field(value, key), undefined, key);
    });
});
