#ifndef OPENERPAGES_H
#define OPENERPAGES_H

#include <QHash>
#include <QString>
#include <QTemporaryDir>

class QUrl;

// Small pages in a folder of the user's alone, each of which sends its tab on to a
// window's address. A browser's command line, or a line printed for the user, names the
// page: the address, which carries the window's token and its secret, stays in the file.
class OpenerPages
{
public:
    OpenerPages();
    ~OpenerPages();

    // The page that opens the window's address, readable by its owner alone; it takes
    // the place of the window's previous page. An empty string, with the reason, when
    // it cannot be written.
    QString write(const QString &name, const QUrl &address, QString *error);
    // The window is closed: its page, and the secret in it, go.
    void remove(const QString &name);

private:
    QTemporaryDir m_folder;
    QHash<QString, QString> m_pages;
    int m_written = 0;
};

#endif // OPENERPAGES_H
