#ifndef LOGLINE_H
#define LOGLINE_H

#include "hiddenutf8.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The plugin's own diagnostics (a refused message, a refused setting, a call from
// another thread), apart from the fixed lines of the contract, which go to Qt's
// default category as they always have.
Q_DECLARE_LOGGING_CATEGORY(lcTamselPlugin)

namespace LogLine {

// Longer lines are cut here and say how much was left out.
constexpr int MaxLength = 16 * 1024;

// Whether the contract's debug lines are written at all: when the host has switched
// debug output off, they are not even built.
bool enabled();

// The line as it is written: every form of the secret (SecretForms) shown as ***, cut
// at MaxLength and ended with how many characters of the line as it came were left out.
// No part of a secret and no half of a character is ever written.
// Every secret of secrets is hidden the same way: a window's lines hide each token it
// was ever given, since its earlier documents and the host may still write them.
QString bounded(const QString &line, const QString &secret = QString());
QString bounded(const QString &line, const QStringList &secrets);

// A part of a line, such as a name a page gave, at most most characters: its secrets are
// hidden before it is cut, so that no part of one is left at the cut, and a cut part
// ends with an ellipsis.
QString shortened(const QString &text, const QStringList &secrets, int most);

// A contract line, "label text", on Qt's default category.
void write(const char *label, const QString &text, const QString &secret = QString());
void write(const char *label, const QString &text, const QStringList &secrets);
void write(const char *message);
// The same for a text given as UTF-8 pieces, each with its length in characters where the
// caller knows it, written from them in one pass: only the head that is written is turned
// into characters. goesOn: the pieces are a head of the text, which goes on past them.
void write(const char *label, std::initializer_list<HiddenUtf8::Piece> utf8Pieces, const QString &secret,
           bool goesOn = false);
void write(const char *label, std::initializer_list<HiddenUtf8::Piece> utf8Pieces, const QStringList &secrets,
           bool goesOn = false);

} // namespace LogLine

#endif // LOGLINE_H
