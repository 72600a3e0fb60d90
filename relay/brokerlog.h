#ifndef BROKERLOG_H
#define BROKERLOG_H

#include <QLoggingCategory>

// The lesson over a broker: connection, streams and what was dropped from them.
Q_DECLARE_LOGGING_CATEGORY(lcBroker)

#endif // BROKERLOG_H
