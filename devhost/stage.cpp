#include "stage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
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

QMenu *Stage::makeMenu(QWidget *window, QWidget *owner)
{
    auto *menu = new QMenu(owner);
    QPointer<QWidget> target = window;
    menu->addAction(tr("Reload"), this, [this, target] {
        if (target)
            emit reloadRequested(target);
    });
    menu->addAction(tr("Open DevTools"), this, [this, target] {
        if (target)
            emit devToolsRequested(target);
    });
    return menu;
}

void Stage::addWindow(QWidget *window, const QString &name)
{
    if (!window || m_frames.contains(window))
        return;
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto *inside = new QVBoxLayout(frame);
    inside->setContentsMargins(2, 2, 2, 2);
    inside->setSpacing(2);

    // The title row: the participant's name and the window's menu, also on a right click.
    auto *title = new QWidget;
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(4, 0, 0, 0);
    row->addWidget(new QLabel(name), 1);
    auto *button = new QToolButton;
    button->setText(tr("Window"));
    button->setPopupMode(QToolButton::InstantPopup);
    QMenu *menu = makeMenu(window, frame);
    button->setMenu(menu);
    row->addWidget(button);
    title->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(title, &QWidget::customContextMenuRequested, menu,
            [title, menu](const QPoint &at) { menu->popup(title->mapToGlobal(at)); });
    inside->addWidget(title);

    // The window and what is docked beside it share the frame's width.
    auto *beside = new QSplitter(Qt::Horizontal);
    beside->setChildrenCollapsible(false);
    beside->addWidget(window);
    inside->addWidget(beside, 1);
    window->setMinimumSize(m_minimum);
    window->show();
    m_row->addWidget(frame, 1);
    m_frames.insert(window, frame);

    connect(window, &QObject::destroyed, this, [this](QObject *gone) {
        if (QFrame *frame = m_frames.take(gone))
            frame->deleteLater();
        updatePlaceholder();
    });
    updatePlaceholder();
}

QMenu *Stage::windowMenu(QWidget *window) const
{
    const QFrame *frame = m_frames.value(window);
    return frame ? frame->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool Stage::dockBeside(QWidget *window, QWidget *panel)
{
    const QFrame *frame = m_frames.value(window);
    auto *beside = frame ? frame->findChild<QSplitter *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!beside)
        return false;
    beside->addWidget(panel);
    // Half the frame each, as a browser docks its tools.
    const int half = qMax(1, beside->width() / 2);
    beside->setSizes({half, half});
    return true;
}

void Stage::removeWindow(QWidget *window)
{
    QFrame *frame = m_frames.value(window);
    if (!frame)
        return;
    m_row->removeWidget(frame);
    frame->hide();
    updatePlaceholder();
}

void Stage::updatePlaceholder()
{
    // Whether a frame is in the row, not whether it is shown yet: a frame added to a
    // visible stage is shown only on the next turn of the event loop.
    bool anyInRow = false;
    for (const QPointer<QFrame> &frame : qAsConst(m_frames))
        anyInRow = anyInRow || (frame && m_row->indexOf(frame) >= 0);
    m_placeholder->setVisible(!anyInRow);
}
