// Uses of the page API that tsc must refuse: each line below a directive is wrong.
// A test removes the directives and checks that each of these lines fails on its own.

// @ts-expect-error: the teacher's lesson code is a string
tamsel.ready({ lessonCode: 7 });
// @ts-expect-error: a report is an object
tamsel.ready('K7Q2');
// @ts-expect-error: no such event
tamsel.business('onSomethingchanged', { items: [] }, '');
// @ts-expect-error: a change carries its items in an array
tamsel.business('onSomethingChanged', { items: 'a' }, '');
// @ts-expect-error: a change without items
tamsel.business('onSomethingChanged', {}, '');
// @ts-expect-error: the text is a string
tamsel.business('onSomethingRemoved', {}, 0);
// @ts-expect-error: the window gives a string
window.onSomethingAdded = (/** @type {number} */ count) => console.log(count);
// @ts-expect-error: no such callback
window.onSomethingChange = (/** @type {string} */ text) => console.log(text);

/** @type {Tamsel.ChangeMessage} */
// @ts-expect-error: a change's items are an array
export const change = { items: { 0: 'a' } };

/** @type {Tamsel.Layout['visible']} */
// @ts-expect-error: a teacher's layout is always visible
export const hidden = false;

/** @type {Tamsel.TeacherOpening['data']['items']} */
// @ts-expect-error: the opening snapshot holds exactly one question event
export const twoEvents = [{ eventName: 'ZavBusinessEvent', eventData: { type: 'temporary_question_event', version: 1 } }, 1];

/** @type {Tamsel.StudentOpening} */
// @ts-expect-error: the delivered snapshot's lesson code is a string
export const opening = { data: { data: { lessonCode: 1 }, items: [], title: '' } };

/** @param {Tamsel.ChangeMessage} message */
export function firstItem(message) {
    // @ts-expect-error: items is an array, not a record
    return message.items.first;
}
