#ifndef LOGLINE_H
#define LOGLINE_H

#include <QLoggingCategory>
#include <QString>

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

// The line as it is written: every appearance of the secret (as it is and as it
// appears percent-encoded in an address) shown as ***, then cut at MaxLength.
QString bounded(const QString &line, const QString &secret = QString());

// A contract line, "label text", on Qt's default category.
void write(const char *label, const QString &text, const QString &secret = QString());
void write(const char *message);

} // namespace LogLine

#endif // LOGLINE_H
