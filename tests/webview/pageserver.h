#ifndef PAGESERVER_H
#define PAGESERVER_H

#include "testhttpserver.h"

// The engine suites' test pages, served from the resources by path; the query is left
// to the page.
class PageServer : public TestHttpServer
{
public:
    PageServer()
        : TestHttpServer(resources(QStringLiteral(":/pages")))
    {
    }
};

#endif // PAGESERVER_H
