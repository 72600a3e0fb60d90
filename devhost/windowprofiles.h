#ifndef WINDOWPROFILES_H
#define WINDOWPROFILES_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class QWebEngineProfile;
class QWidget;

// A browser of its own for each window, as each participant has on their own machine:
// storage and cookies are the window's. Off the record by default, so that nothing
// lasts beyond the run or is shared with another dev host; under a folder, each window
// keeps its own there ("teacher", "student-1", …). A window that opens again under the
// same name gets the same profile back, as a participant keeps their browser.
class WindowProfiles : public QObject
{
    Q_OBJECT

public:
    // With the name of the window the profile is for.
    using Setup = std::function<void(QWebEngineProfile *, const QString &)>;

    explicit WindowProfiles(QObject *parent = nullptr);
    ~WindowProfiles() override;

    // An empty folder keeps every profile off the record.
    void setFolder(const QString &folder) { m_folder = folder; }
    // What every profile gets before its first page: URL schemes and the like.
    void addSetup(Setup setup) { m_setups.append(std::move(setup)); }

    // Gives the window its profile; it must not have loaded a page yet.
    void give(QWidget *window, const QString &name);
    QWebEngineProfile *profile(const QString &name);

    // The folder a window keeps its profile in: "student 1" is "student-1".
    static QString folderName(const QString &name);

private:
    QString m_folder;
    QVector<Setup> m_setups;
    QHash<QString, QWebEngineProfile *> m_profiles;
};

#endif // WINDOWPROFILES_H
