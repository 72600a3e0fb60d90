/*
 * Steps between three widths of read: tooLong() narrows, and read() goes back to the batch once
 * the streams have run dry.
 */
#include "readreach.h"

ReadReach::ReadReach(int streams)
    : m_streams(streams < 1 ? 1 : streams)
{
}

ReadReach::Step ReadReach::tooLong()
{
    switch (m_level) {
    case Level::Batch:
        m_level = Level::OneEach;
        return Step::Narrowed;
    case Level::OneEach:
        // With one stream, one entry each is already the narrowest read.
        if (m_streams == 1)
            return Step::PassEntry;
        m_level = Level::Alone;
        m_alone = 0;
        m_quiet = 0;
        return Step::Narrowed;
    case Level::Alone:
        break;
    }
    return Step::PassEntry;
}

void ReadReach::read(bool anything)
{
    switch (m_level) {
    case Level::Batch:
        return;
    case Level::OneEach:
        if (!anything)
            m_level = Level::Batch;
        return;
    case Level::Alone:
        // With three streams, three empty reads in a row restore the batch; an entry between them
        // restarts the count.
        m_quiet = anything ? 0 : m_quiet + 1;
        if (m_quiet >= m_streams)
            m_level = Level::Batch;
        else
            nextStream();
        return;
    }
}

void ReadReach::passed()
{
    if (m_level != Level::Alone)
        return;
    m_quiet = 0;
    nextStream();
}

void ReadReach::nextStream()
{
    m_alone = (m_alone + 1) % m_streams;
}
