#include "browser/openerpages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

// QTemporaryDir makes its folder readable by its owner alone.
OpenerPages::OpenerPages() = default;

OpenerPages::~OpenerPages() = default;

QString OpenerPages::write(const QString &name, const QUrl &address, QString *error)
{
    remove(name);
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no private folder for the page that opens %1").arg(name);
        return QString();
    }
    const QString path = QDir(m_folder.path()).filePath(QStringLiteral("open-%1.html").arg(++m_written));
    QFile file(path);
    const auto failed = [&] {
        file.remove();
        *error = QStringLiteral("cannot write the page that opens %1").arg(name);
        return QString();
    };
    // The file is the owner's alone before anything of the address is in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return failed();
    // A JSON string inside an array: the address's quotes and backslashes stay text, and
    // fully encoded it holds no "<" that could end the script.
    const QByteArray target = QJsonDocument(QJsonArray{address.toString(QUrl::FullyEncoded)}).toJson(QJsonDocument::Compact);
    const QByteArray page = "<!doctype html><meta charset=\"utf-8\"><title>" + name.toHtmlEscaped().toUtf8()
                            + "</title><script>location.replace(" + target + "[0]);</script>";
    if (file.write(page) != page.size() || !file.flush())
        return failed();
    m_pages.insert(name, path);
    return path;
}

void OpenerPages::remove(const QString &name)
{
    const QString path = m_pages.take(name);
    if (!path.isEmpty())
        QFile::remove(path);
}
