// Frames of texts, as the bridge reads them from a page: whatever a page puts in their
// place is refused or read within its bounds, a frame that is read reads the same
// when written again, and texts written into a frame come out of it as they went in.
//
// Input: UTF-16 code units, two bytes each, lone surrogates included; as texts to write,
// the same units cut at each U+0000.
#include "fuzzing.h"
#include "textframe.h"

#include <QString>
#include <QVector>

#include <cstring>

namespace {

QString unitsOf(const std::uint8_t *data, std::size_t size)
{
    QString units(int(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    return units;
}

void checkRead(const QString &frame)
{
    TextFrame::Texts texts;
    if (!TextFrame::split(frame, texts))
        return;
    FUZZ_CHECK(texts.size() <= TextFrame::MaxTexts);
    // The texts tile the frame: each one behind its length's ASCII digits and a colon,
    // the next length right after it, the last text at the frame's end.
    const QChar *at = frame.constData();
    QString again;
    for (QStringView text : texts) {
        FUZZ_CHECK(text.data() > at + 1 && text.data() - at <= 11 && text.data()[-1] == QLatin1Char(':'));
        qint64 length = 0;
        for (; at < text.data() - 1; ++at) {
            FUZZ_CHECK(at->unicode() >= '0' && at->unicode() <= '9');
            length = length * 10 + (at->unicode() - '0');
        }
        FUZZ_CHECK(length == text.size());
        at = text.data() + text.size();
        TextFrame::append(again, text);
    }
    FUZZ_CHECK(at == frame.constData() + frame.size());
    TextFrame::Texts reread;
    FUZZ_CHECK(TextFrame::split(again, reread) && reread == texts);
}

void checkWritten(const QString &units)
{
    const QVector<QStringRef> pieces = units.splitRef(QChar(0));
    const int count = qMin(pieces.size(), TextFrame::MaxTexts);
    QString frame;
    for (int i = 0; i < count; ++i)
        TextFrame::append(frame, pieces[i]);
    TextFrame::Texts texts;
    FUZZ_CHECK(TextFrame::split(frame, texts) && texts.size() == count);
    for (int i = 0; i < count; ++i)
        FUZZ_CHECK(texts[i] == pieces[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString units = unitsOf(data, size);
    checkRead(units);
    checkWritten(units);
    return 0;
}
