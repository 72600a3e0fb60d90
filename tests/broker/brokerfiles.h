#ifndef BROKERFILES_H
#define BROKERFILES_H

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

// What a run makes for a broker of its own before starting it: a free loopback port, a
// CA and certificates with openssl, the users scripts/run-broker.sh makes.

inline int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Runs a tool in folder; false with its output in why.
inline bool runTool(const QString &program, const QStringList &arguments, const QString &folder, QString *why,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *why = QStringLiteral("%1 %2 failed: %3")
               .arg(program, arguments.value(0), QString::fromUtf8(process.readAll()) + process.errorString());
    return false;
}

// openssl's steps, each in the folder of the files: a key and a request, or a certificate
// of its own (-x509 added); and a request signed by ca.pem.
inline QStringList opensslNewKey(const QString &name, const QString &subject)
{
    return {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-subj"), subject};
}

inline QStringList opensslSign(const QString &name)
{
    return {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
            QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
            QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-out"), name + QStringLiteral(".pem")};
}

// The extensions a certificate for the loopback address is signed with.
inline bool writeLoopbackExtensions(const QString &path)
{
    QFile extensions(path);
    return extensions.open(QIODevice::WriteOnly) && extensions.write("subjectAltName=IP:127.0.0.1\n") > 0;
}

// The broker's settings (broker.conf), its ACL file and each role's credentials in folder,
// as scripts/run-broker.sh makes them for the seats ("1,2,3", "1-3,4").
inline bool makeBrokerUsers(const QString &script, const QString &folder, const QString &seats, QString *why)
{
    // Else the script's common part makes a runtime folder in the source tree's build.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    return runTool(QStringLiteral("bash"), {script, QStringLiteral("--files-only"), QStringLiteral("--seats"), seats, folder},
                   folder, why, environment);
}

// A copy in folder of a role's settings file with more keys beside its credentials, its
// owner's alone as a file with a password must be; empty when it cannot be written.
inline QString settingsWith(const QString &settings, const QJsonObject &more, const QString &folder)
{
    QFile in(settings);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
    for (auto key = more.begin(); key != more.end(); ++key)
        object.insert(key.key(), key.value());
    const QString path = folder + QLatin1Char('/') + QFileInfo(settings).fileName();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QString();
    out.write(QJsonDocument(object).toJson());
    return path;
}

#endif // BROKERFILES_H
