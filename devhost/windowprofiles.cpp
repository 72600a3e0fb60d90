/*
 * Creates browser profiles on demand and keeps one per window name until this object is destroyed.
 * give asks profile for the window's own, which is either found in m_profiles or built, set up and
 * stored there.
 */
#include "windowprofiles.h"

#include "pluginwebview.h"

#include <QDir>
#include <QWebEngineProfile>

WindowProfiles::WindowProfiles(QObject *parent)
    : QObject(parent)
{
}

WindowProfiles::~WindowProfiles()
{
    // The pages go before their profiles: the engine warns of a profile deleted under one.
    qDeleteAll(m_profiles);
}

QString WindowProfiles::folderName(const QString &name)
{
    QString folder = name;
    folder.replace(QLatin1Char(' '), QLatin1Char('-'));
    return folder;
}

QWebEngineProfile *WindowProfiles::profile(const QString &name)
{
    if (QWebEngineProfile *known = m_profiles.value(name))
        return known;
    QWebEngineProfile *profile = nullptr;
    // The folder is read only when a profile is made, so changing it leaves existing profiles as
    // they are.
    if (m_folder.isEmpty()) {
        // Without a storage name a profile is off the record.
        profile = new QWebEngineProfile;
    } else {
        const QString folder = QDir(m_folder).absoluteFilePath(folderName(name));
        profile = new QWebEngineProfile(folderName(name));
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(QDir(folder).absoluteFilePath(QStringLiteral("cache")));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    }
    // Setups run once per profile, in the order added; one added later doesn't reach profiles
    // already made.
    for (const Setup &setup : qAsConst(m_setups))
        setup(profile, name);
    m_profiles.insert(name, profile);
    return profile;
}

void WindowProfiles::give(QWidget *window, const QString &name)
{
    if (auto *view = qobject_cast<PluginWebView *>(window))
        view->setProfile(profile(name));
}
