/*
 * Writes and reads several texts in one string. split jumps from one length to the next and stores
 * views into the frame, so the frame's data must outlive them.
 */
#include "textframe.h"

namespace TextFrame {

namespace {

// As in the page's scripts: no text of a frame reaches ten billion characters.
constexpr int MaxDigits = 10;

int digitsOf(qsizetype length)
{
    int digits = 1;
    for (; length >= 10; length /= 10)
        ++digits;
    return digits;
}

} // namespace

bool split(QStringView frame, Texts &texts)
{
    texts.clear();
    const qsizetype size = frame.size();
    const QChar *data = frame.data();
    for (qsizetype at = 0; at < size;) {
        if (texts.size() == MaxTexts)
            return false;
        qint64 length = 0;
        qsizetype colon = at;
        // An eleventh digit fails the frame, which keeps length far below the qint64 limit.
        for (; colon < size && data[colon] != QLatin1Char(':'); ++colon) {
            const int digit = data[colon].unicode() - '0';
            if (digit < 0 || digit > 9 || colon - at == MaxDigits)
                return false;
            length = length * 10 + digit;
        }
        // Refuses an empty length, a missing colon, or a text longer than what is left: "3:ab" has
        // only 2 units after its colon.
        if (colon == at || colon == size || length > size - colon - 1)
            return false;
        texts.append(frame.mid(colon + 1, qsizetype(length)));
        at = colon + 1 + qsizetype(length);
    }
    return true;
}

int framedSize(QStringView text)
{
    return digitsOf(text.size()) + 1 + int(text.size());
}

void append(QString &frame, QStringView text)
{
    char digits[MaxDigits + 1];
    int count = 0;
    // Digits come out last first, so the next loop writes them backwards; testing count gives an
    // empty text its "0".
    for (qsizetype length = text.size(); count == 0 || length > 0; length /= 10)
        digits[count++] = char('0' + length % 10);
    while (count > 0)
        frame += QLatin1Char(digits[--count]);
    frame += QLatin1Char(':');
    frame += text;
}

} // namespace TextFrame
