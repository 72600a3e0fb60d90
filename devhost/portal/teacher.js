// The teacher's side: picks the lesson code, publishes each version of the question,
// counts the answers to each version, and ends the question once the teacher confirms.
// The lesson module keeps the code and every published version across a reload, which
// starts the question over for the students and brings back their answers but not what
// this page published: the module publishes it again.
import { openLesson, takeQuery, NewestAnswers, field } from './tamsel-lesson.js';
import * as p from './portal.js';

// Letters and digits that cannot be mistaken for one another when read aloud or copied.
const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const MIN_OPTIONS = 2;

function lessonCode() {
    const bytes = new Uint8Array(6);
    window.crypto.getRandomValues(bytes);
    let code = '';
    for (const byte of bytes)
        code += CODE_ALPHABET[byte % CODE_ALPHABET.length];
    return code;
}

/**
 * A published version as an earlier document kept it, or null.
 * @param {unknown} item
 * @returns {DemoQuestion | null}
 */
function questionOf(item) {
    const question = /** @type {Partial<DemoQuestion> | null} */ (item);
    if (!question || typeof question !== 'object' || typeof question.revision !== 'number'
        || typeof question.question !== 'string' || !Array.isArray(question.options))
        return null;
    return /** @type {DemoQuestion} */ (question);
}

/**
 * who: whom the answer counts for; student: the name it gives, shown beside.
 * @typedef {{ who: string, student: string, revision: number, option: string }} DemoAnswer
 */

// Where the classroom client's relay puts the seat an answer came from (its answerSeatKey
// setting). A name inside an item is only what the student's page wrote: any student can
// write any name, so the seat is what answers are counted by when it is there.
const SEAT_KEY = 'seat';

// Published versions by revision, and the newest answer of each student to each: an
// answer belongs to the version the student saw, never to a later one. Keyed by what
// pages send, so no key reaches a prototype.
/** @type {Map<number, DemoQuestion>} */
const versions = new Map();
/** @type {Map<number, NewestAnswers<DemoAnswer>>} */
const answers = new Map();

const state = {
    code: '',
    revision: 0,
    started: false,
    ended: false,
    get versions() {
        /** @type {Record<string, DemoQuestion>} */
        const record = Object.create(null);
        versions.forEach((version, revision) => { record[revision] = version; });
        return record;
    },
    get answers() {
        /** @type {Record<string, Record<string, string>>} */
        const record = Object.create(null);
        answers.forEach((book, revision) => {
            /** @type {Record<string, string>} */
            const options = Object.create(null);
            for (const [student, answer] of book.entries())
                options[student] = answer.option;
            record[revision] = options;
        });
        return record;
    },
};
window.teacherState = state;

takeQuery();
const lesson = openLesson({
    side: 'teacher',
    lessonCode,
    storageKey: 'tamsel-demo.teacher',
    called: p.record,
    added: p.guarded('onSomethingAdded', opened),
    changed: p.guarded('onSomethingChanged', answered),
    removed: p.guarded('onSomethingRemoved', () => {
        state.ended = true;
        p.setStatus('The classroom client closed this question.');
    }),
    problem: (text) => console.warn(text),
});
state.code = lesson.lessonCode;

/** @param {DemoQuestion} item */
function remember(item) {
    state.revision = item.revision;
    versions.set(item.revision, item);
    if (!answers.has(item.revision))
        answers.set(item.revision, new NewestAnswers((answer) => answer.who));
    p.byId('published').appendChild(p.element('li', item.question + ' (' + item.options.join(' / ') + ')'));
}

function options() {
    return p.byIdAs('options', HTMLTextAreaElement).value.split('\n')
        .map((line) => line.trim())
        .filter((line) => line.length > 0);
}

/**
 * Why the form cannot be published as it is; an empty text when it can.
 * @param {string} question
 * @param {string[]} choices
 */
function problem(question, choices) {
    if (question.length === 0)
        return 'Write a question first.';
    if (choices.length < MIN_OPTIONS)
        return 'Give at least ' + MIN_OPTIONS + ' options, one a line.';
    const seen = new Set();
    for (const choice of choices) {
        if (seen.has(choice))
            return 'The option "' + choice + '" is there twice.';
        seen.add(choice);
    }
    return '';
}

function publish() {
    if (!window.tamsel || !state.started || state.ended)
        return false;
    const question = p.byIdAs('question', HTMLTextAreaElement).value.trim();
    const choices = options();
    const why = problem(question, choices);
    p.setText('problem', why);
    if (why)
        return false;
    const item = { revision: state.revision + 1, question, options: choices };
    if (!lesson.publish([item])) {
        p.setStatus('The classroom client could not take this version.');
        return false;
    }
    remember(item);
    p.setStatus('Published version ' + state.revision + '.');
    showTally();
    return true;
}

// The count of each option of the newest version, in the order the options were given.
function tally() {
    const version = versions.get(state.revision);
    if (!version)
        return [];
    const book = answers.get(state.revision);
    const chosen = book ? Array.from(book.entries(), ([, answer]) => answer.option) : [];
    return version.options.map((option) => ({
        option,
        count: chosen.filter((answer) => answer === option).length,
    }));
}
window.teacherTally = tally;

function tallyText() {
    const counts = tally();
    if (counts.length === 0)
        return 'nothing was published';
    return counts.map((row) => row.option + ': ' + row.count).join(', ');
}

function showTally() {
    const list = p.byId('tally');
    list.textContent = '';
    const version = versions.get(state.revision);
    p.setText('tally-version', version ? 'version ' + state.revision : '—');
    if (!version) {
        list.appendChild(p.element('li', 'Nothing published yet.', 'muted'));
        return;
    }
    tally().forEach((row) => list.appendChild(p.element('li', row.option + ': ' + row.count)));
    const book = answers.get(state.revision);
    const who = p.byId('answers');
    who.textContent = '';
    const rows = book ? Array.from(book.entries()) : [];
    rows.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    rows.forEach(([name, answer]) => who.appendChild(p.element('li', (name === answer.student ? name
        : name + ' (' + answer.student + ')') + ': ' + answer.option)));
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
    p.byIdAs('publish', HTMLButtonElement).disabled = true;
    p.byIdAs('end', HTMLButtonElement).disabled = true;
    p.setStatus('Question ended. Final answers: ' + tallyText() + '.');
    lesson.end();
    return true;
}

/** @param {Record<string, unknown>} payload */
function opened(payload) {
    const opening = /** @type {Partial<Tamsel.TeacherOpening>} */ (payload);
    const title = opening.data && opening.data.title;
    state.started = true;
    if (typeof title === 'string' && title.length > 0)
        p.setText('title', title);
    p.byIdAs('publish', HTMLButtonElement).disabled = false;
    p.byIdAs('end', HTMLButtonElement).disabled = false;
    // The module has given the students every kept version again, in order, before
    // the answers to them come back in the next call.
    const kept = lesson.items;
    if (versions.size === 0)
        kept.forEach((item) => { const question = questionOf(item); if (question) remember(question); });
    if (kept.length > 0) {
        showTally();
        p.setStatus('Lesson open again with version ' + state.revision + '. Students join with code '
            + state.code + '.');
        return;
    }
    p.setStatus('Lesson open. Students join with code ' + state.code + '.');
}

/**
 * One student's answer, its fields read as data; false when it is not one.
 * @param {Tamsel.Json} item
 */
function count(item) {
    const answer = field(item, 'answer');
    const student = field(answer, 'student');
    const revision = field(answer, 'revision');
    const option = field(answer, 'option');
    const seat = field(item, SEAT_KEY);
    if (typeof student !== 'string' || typeof option !== 'string' || typeof revision !== 'number')
        return false;
    const version = versions.get(revision);
    const book = answers.get(revision);
    if (!version || !book || version.options.indexOf(option) < 0)
        return false;
    const who = typeof seat === 'number' && Number.isInteger(seat) ? 'seat ' + seat : student;
    return book.add({ who, student, revision, option });
}

// Students' answers, passed on by the classroom client. An item that cannot be read is
// left out; the rest of the call still counts.
/** @param {Tamsel.Json[]} items */
function answered(items) {
    items.forEach((item) => {
        try {
            count(item);
        } catch (e) {
            console.warn('an answer left out: ' + String(e));
        }
    });
    showTally();
}

p.byId('publish').addEventListener('click', publish);
p.byId('end').addEventListener('click', askToEnd);
p.byId('confirm-end').addEventListener('click', end);
p.byId('cancel-end').addEventListener('click', () => { p.byId('confirm').hidden = true; });
p.setText('code', state.code);

p.whenBridge(() => {
    p.setStatus('Opening the lesson…');
    lesson.ready();
});
