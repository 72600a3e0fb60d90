#ifndef TEXTFRAME_H
#define TEXTFRAME_H

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// Several texts in one string, as the page's scripts write them: each text as its
// length in UTF-16 units, a colon and the text itself. Nothing inside is escaped, so
// neither side scans or copies the texts to find where they end.
namespace TextFrame {

// Texts a frame of the bridge holds at most: a document id, a kind and three texts.
constexpr int MaxTexts = 5;
using Texts = QVarLengthArray<QStringView, MaxTexts>;

// The texts of frame, viewing it; false when it is not a frame of at most MaxTexts texts.
bool split(QStringView frame, Texts &texts);

// Appends text to frame as one more text of it.
void append(QString &frame, QStringView text);

// The characters append adds for text.
int framedSize(QStringView text);

} // namespace TextFrame

#endif // TEXTFRAME_H
