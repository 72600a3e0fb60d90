#ifndef STAGE_H
#define STAGE_H

#include <QHash>
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QLabel;

// Places the tool windows side by side, each in a frame named for its participant.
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

private:
    void updatePlaceholder();

    QHBoxLayout *m_row;
    QLabel *m_placeholder;
    QSize m_minimum;
    QHash<QObject *, QPointer<QGroupBox>> m_frames;
};

#endif // STAGE_H
