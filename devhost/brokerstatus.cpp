/*
 * Shows a broker transport's state as one line of text in a label, coloured when something is
 * wrong. Each state change sets both text and style, so a warning's text and colour stay up only
 * until the next change replaces them.
 */
#include "brokerstatus.h"

BrokerStatus::BrokerStatus(RedisTransport *transport, const QString &lesson, QWidget *parent)
    : QLabel(parent)
    , m_lesson(lesson)
{
    connect(transport, &RedisTransport::stateChanged, this, &BrokerStatus::show);
    connect(transport, &RedisTransport::warned, this, [this](const QString &text) {
        setText(tr("Lesson %1: %2").arg(m_lesson, text));
        setStyleSheet(QStringLiteral("color: #8a4b00; font-weight: bold"));
    });
    // The signals report only what happens from now on, so the present state is put up by hand.
    show(transport->state(), QString());
}

void BrokerStatus::show(RedisTransport::State state, const QString &detail)
{
    switch (state) {
    case RedisTransport::State::Connecting:
        setText(tr("Lesson %1: connecting to %2").arg(m_lesson, detail));
        setStyleSheet(QString());
        break;
    case RedisTransport::State::Connected:
        setText(tr("Lesson %1 over %2").arg(m_lesson, detail));
        setStyleSheet(QString());
        break;
    case RedisTransport::State::Retrying:
        setText(tr("Lesson %1: broker connection lost: %2").arg(m_lesson, detail));
        setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold"));
        break;
    }
}
