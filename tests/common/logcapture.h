#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt debug message written while it lives. With TAMSEL_TEST_ECHO_LOG set
// the messages also go on as they would have, so that the log-secret check reads them.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        m_echo = qEnvironmentVariableIsSet("TAMSEL_TEST_ECHO_LOG") && m_previous != &LogCapture::handle;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (!s_current)
            return;
        s_current->lines.append(message);
        if (s_current->m_echo && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    inline static LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    bool m_echo = false;
};

#endif // LOGCAPTURE_H
