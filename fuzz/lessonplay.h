#ifndef LESSONPLAY_H
#define LESSONPLAY_H

#include <QByteArray>
#include <QString>

// A byte string played as a lesson over up to four windows, against the delivery
// model: every document that reports ready in a window is given its opening call and
// then every item of the window's lesson once, in order, and nothing of another
// window's; a window that was closed takes nothing more.
//
// Each operation is a letter of LessonPlay::Ops (any other byte is taken modulo their
// number) and one argument byte; a missing argument reads as zero. The argument's low
// two bits pick the window, the next two a variant.
//
//   S start a teacher window       C create a student window
//   A deliver an add               O deliver the lesson again (the add, then each change)
//   H deliver a change             R the showing document reports ready
//   F the page reloads itself      B the page writes items
//   X closeWidget                  D the page asks to be removed
//   K delete the window            Z arm a hook for the window's next signal:
//   P run posted events                delete it inside a page call, inside started or
//   Q switch the classroom relay       inside dataSended, or deliver a change inside a
//                                      page call
//
// The classroom relay, on at first, does what a client does: a teacher's started goes
// to the student windows as an add, and any page's change to the other windows.
namespace LessonPlay {

constexpr char Ops[] = "SCAOHRFBXDKZPQ";
constexpr int OpCount = sizeof(Ops) - 1;

// Plays the lesson; the first breach of the model, described with the operations that
// led to it, or an empty string.
QString run(const QByteArray &bytes);

} // namespace LessonPlay

#endif // LESSONPLAY_H
