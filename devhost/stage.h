#ifndef STAGE_H
#define STAGE_H

#include <QHash>
#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;

// Places the tool windows side by side, each in a frame named for its participant, with
// a menu on the frame's title for what a portal author does to one window.
class Stage : public QWidget
{
    Q_OBJECT

public:
    explicit Stage(QWidget *parent = nullptr);
    ~Stage() override;

    void addWindow(QWidget *window, const QString &name);
    // Takes the window out of the row; whoever deletes it, its frame goes with it.
    void removeWindow(QWidget *window);
    int windowCount() const { return m_frames.size(); }
    // Every window is kept at least this large, as the host tells the plugin.
    void setWindowMinimumSize(const QSize &size) { m_minimum = size; }
    // The menu of the window's frame; null when the window is not on the stage.
    QMenu *windowMenu(QWidget *window) const;
    // Places a panel beside the window in its frame, as docked developer tools are; false
    // when the window is not on the stage. The panel goes with the frame.
    bool dockBeside(QWidget *window, QWidget *panel);

signals:
    void reloadRequested(QWidget *window);
    void devToolsRequested(QWidget *window);

private:
    QMenu *makeMenu(QWidget *window, QWidget *owner);
    void updatePlaceholder();

    QHBoxLayout *m_row;
    QLabel *m_placeholder;
    QSize m_minimum;
    QHash<QObject *, QPointer<QFrame>> m_frames;
};

#endif // STAGE_H
