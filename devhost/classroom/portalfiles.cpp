#include "classroom/portalfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace PortalFiles {

namespace {

const QString TeacherPage = QStringLiteral(":/portal/teacher.html");
const QString StudentPage = QStringLiteral(":/portal/student.html");

// Only these names are served: nothing in an address can reach another resource.
QString asset(const QString &path)
{
    static const QStringList assets{
        QStringLiteral("/portal.css"),
        QStringLiteral("/portal.js"),
        QStringLiteral("/teacher.js"),
        QStringLiteral("/student.js"),
        QStringLiteral("/tamsel-lesson.js"),
    };
    return assets.contains(path) ? QStringLiteral(":/portal") + path : QString();
}

// A relative address on the student page resolves below /quick-join/: "common.js" on
// /quick-join/L1 is /quick-join/common.js, "js/app.js" on /quick-join/L1/ is
// /quick-join/L1/js/app.js. What names a file of the folder, after the code or in its
// place, is that file; the code alone is the student page, and so is any name without a
// file's extension that is not a file of the folder. The address is read as sent
// (percent-encoded), so that a code with an encoded slash stays one segment.
QString quickJoinPath(const QUrl &url, const QString &root)
{
    const QString rest = url.path(QUrl::FullyEncoded).mid(int(qstrlen("/quick-join/")));
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString file = QUrl::fromPercentEncoding((slash < 0 ? rest : rest.mid(slash + 1)).toUtf8());
    // Refused whole further on; not looked for outside the folder here either.
    if (file.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("/..");
    if (slash >= 0 && file.isEmpty())
        return QStringLiteral("/student.html");
    if (!file.isEmpty() && QFileInfo(root + QLatin1Char('/') + file).isFile())
        return QLatin1Char('/') + file;
    // A code has no file's extension: "missing.js" is a script that is not there.
    const bool looksLikeFile = mimeType(file) != "application/octet-stream" && mimeType(file) != "text/html";
    return slash < 0 && !looksLikeFile ? QStringLiteral("/student.html") : QLatin1Char('/') + file;
}

} // namespace

QString resourceFor(const QUrl &url)
{
    if (url.scheme() != QLatin1String(Scheme))
        return QString();
    const QString host = url.host();
    const QString path = url.path(QUrl::FullyDecoded);
    if (host == QLatin1String("teacher")) {
        if (path.isEmpty() || path == QLatin1String("/"))
            return TeacherPage;
    } else if (host == QLatin1String("student")) {
        if (path.startsWith(QLatin1String("/quick-join/")))
            return StudentPage;
    } else {
        return QString();
    }
    return asset(path);
}

QString servedFileFor(const QUrl &url, const QString &root)
{
    if (url.scheme() != QLatin1String(Scheme))
        return QString();
    const QString host = url.host();
    QString path = url.path(QUrl::FullyDecoded);
    if (host == QLatin1String("teacher") && (path.isEmpty() || path == QLatin1String("/")))
        path = QStringLiteral("/teacher.html");
    else if (host == QLatin1String("student") && path.startsWith(QLatin1String("/quick-join/")))
        path = quickJoinPath(url, root);
    else if (host != QLatin1String("teacher") && host != QLatin1String("student"))
        return QString();
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")) || path.contains(QChar(0)))
        return QString();
    // The file a link leads to must lie in the folder too.
    const QFileInfo file(root + path);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return QString();
    return real;
}

QByteArray mimeType(const QString &resource)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), QByteArrayLiteral("text/html")},
        {QStringLiteral("htm"), QByteArrayLiteral("text/html")},
        {QStringLiteral("js"), QByteArrayLiteral("text/javascript")},
        {QStringLiteral("mjs"), QByteArrayLiteral("text/javascript")},
        {QStringLiteral("css"), QByteArrayLiteral("text/css")},
        {QStringLiteral("json"), QByteArrayLiteral("application/json")},
        {QStringLiteral("svg"), QByteArrayLiteral("image/svg+xml")},
        {QStringLiteral("png"), QByteArrayLiteral("image/png")},
        {QStringLiteral("jpg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("gif"), QByteArrayLiteral("image/gif")},
        {QStringLiteral("webp"), QByteArrayLiteral("image/webp")},
        {QStringLiteral("ico"), QByteArrayLiteral("image/x-icon")},
        {QStringLiteral("woff2"), QByteArrayLiteral("font/woff2")},
        {QStringLiteral("txt"), QByteArrayLiteral("text/plain")},
        {QStringLiteral("wasm"), QByteArrayLiteral("application/wasm")},
    };
    return types.value(QFileInfo(resource).suffix().toLower(), QByteArrayLiteral("application/octet-stream"));
}

bool isStudentPage(const QString &resource)
{
    return resource == StudentPage || QFileInfo(resource).fileName() == QLatin1String("student.html");
}

} // namespace PortalFiles
