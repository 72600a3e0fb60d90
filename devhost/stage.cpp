#include "stage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Stage::Stage(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_placeholder(new QLabel(tr("No tool window is open. Start a lesson to open the teacher's.")))
{
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_row->addWidget(m_placeholder);
}

Stage::~Stage()
{
    // The windows die with their frames after this, when the hash is gone.
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
}

void Stage::addWindow(QWidget *window, const QString &name)
{
    if (!window || m_frames.contains(window))
        return;
    auto *frame = new QGroupBox(name);
    auto *inside = new QVBoxLayout(frame);
    inside->setContentsMargins(2, 2, 2, 2);
    inside->addWidget(window);
    window->setMinimumSize(m_minimum);
    window->show();
    m_row->addWidget(frame, 1);
    m_frames.insert(window, frame);

    connect(window, &QObject::destroyed, this, [this](QObject *gone) {
        if (QGroupBox *frame = m_frames.take(gone))
            frame->deleteLater();
        updatePlaceholder();
    });
    updatePlaceholder();
}

void Stage::removeWindow(QWidget *window)
{
    QGroupBox *frame = m_frames.value(window);
    if (!frame)
        return;
    m_row->removeWidget(frame);
    frame->hide();
    updatePlaceholder();
}

void Stage::updatePlaceholder()
{
    bool anyShown = false;
    for (const QPointer<QGroupBox> &frame : qAsConst(m_frames))
        anyShown = anyShown || (frame && !frame->isHidden());
    m_placeholder->setVisible(!anyShown);
}
