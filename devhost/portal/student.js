// A student's side: shows the question as the teacher revises it and sends the chosen answer.
import { openLesson, takeQuery } from './tamsel-lesson.js';
import * as p from './portal.js';

// Every item of every change, in the order they arrived.
window.items = [];

const query = takeQuery();
/** @type {Record<string, unknown>} */
let user = {};
try {
    const value = JSON.parse(query.get('user') || '{}');
    if (value && typeof value === 'object' && !Array.isArray(value))
        user = value;
} catch (e) {
    // An unreadable user: the student is named by default.
}
const name = typeof user.name === 'string' && user.name.length > 0 ? user.name : 'A student';
/** @type {DemoQuestion | null} */
let current = null;

const lesson = openLesson({
    side: 'student',
    called: p.record,
    added: p.guarded('onSomethingAdded', (message) => {
        const snapshot = /** @type {Partial<Tamsel.AddMessage>} */ (message).data;
        const title = snapshot && snapshot.title;
        if (typeof title === 'string' && title.length > 0)
            p.setText('title', title);
        p.setStatus('Joined. The teacher is writing the question.');
    }),
    changed: p.guarded('onSomethingChanged', (items) => {
        items.forEach((item) => {
            window.items.push(item);
            const question = questionOf(item);
            if (question) {
                showQuestion(question);
                p.byId('updates').appendChild(p.element('li', question.question));
                p.setStatus('Version ' + question.revision + ' of the question.');
            }
        });
    }),
    removed: p.guarded('onSomethingRemoved', () => {
        Array.from(p.byId('choices').children).forEach((button) => {
            if (button instanceof HTMLButtonElement)
                button.disabled = true;
        });
        p.setStatus('The teacher has ended the question.');
    }),
    problem: (text) => console.warn(text),
});

/**
 * @param {string} option
 * @param {HTMLButtonElement} button
 */
function answer(option, button) {
    if (!window.tamsel || !current || lesson.ended)
        return;
    Array.from(p.byId('choices').children).forEach((other) => {
        other.classList.toggle('chosen', other === button);
    });
    const item = { answer: { student: name, revision: current.revision, option } };
    lesson.publish([item]);
    p.setText('answer', 'You answered: ' + option);
}

/** @param {DemoQuestion} item */
function showQuestion(item) {
    current = item;
    p.setText('question', item.question);
    const choices = p.byId('choices');
    choices.textContent = '';
    item.options.forEach((option) => {
        const button = /** @type {HTMLButtonElement} */ (p.element('button', option));
        button.addEventListener('click', () => answer(option, button));
        button.disabled = lesson.ended;
        choices.appendChild(button);
    });
    p.setText('answer', '');
}

/**
 * The item as a version of the question, or null when it is none.
 * @param {Tamsel.Json} item
 * @returns {DemoQuestion | null}
 */
function questionOf(item) {
    if (!item || typeof item !== 'object' || Array.isArray(item))
        return null;
    const { revision, question, options } = item;
    if (typeof question !== 'string' || !Array.isArray(options))
        return null;
    return { revision: typeof revision === 'number' ? revision : 0, question, options: options.map(String) };
}

p.setText('code', lesson.lessonCode || '—');
p.setText('who', 'Joined as ' + name);

p.whenBridge(() => lesson.ready());
