#ifndef SAIDONCE_H
#define SAIDONCE_H

#include <QSet>
#include <QString>

// The texts a line was written for already, so that a page repeating the same mistake
// gives one line, not one for every time. It keeps at most Most texts: past those, new
// ones are not said either, so that a page cannot make it grow without end.
class SaidOnce
{
public:
    static constexpr int Most = 256;

    // True the first time a text is asked about, while there is room for it.
    bool firstTime(const QString &text)
    {
        if (m_said.size() >= Most || m_said.contains(text))
            return false;
        m_said.insert(text);
        return true;
    }

private:
    QSet<QString> m_said;
};

#endif // SAIDONCE_H
