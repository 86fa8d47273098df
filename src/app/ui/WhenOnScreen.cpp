#include "app/ui/WhenOnScreen.h"

#include <QEvent>
#include <QWindow>

void WhenOnScreen::run(QWidget *window, std::function<void()> step)
{
    if (!window || !step)
        return;
    new WhenOnScreen(window, std::move(step));
}

WhenOnScreen::WhenOnScreen(QWidget *window, std::function<void()> step)
    : QObject(window), m_window(window), m_step(std::move(step))
{
    QWindow *handle = window->windowHandle();
    if (handle && handle->isExposed()) {
        QTimer::singleShot(0, this, &WhenOnScreen::fire);
        return;
    }
    if (handle)
        handle->installEventFilter(this);
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &WhenOnScreen::fire);
    m_bound.start(BoundMs);
}

bool WhenOnScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose) {
        auto *handle = qobject_cast<QWindow *>(watched);
        // After the expose is handled: the window paints first, then the step's box comes.
        if (handle && handle->isExposed())
            QTimer::singleShot(0, this, &WhenOnScreen::fire);
    }
    return QObject::eventFilter(watched, event);
}

void WhenOnScreen::fire()
{
    if (!m_step)
        return;
    m_bound.stop();
    const std::function<void()> step = std::move(m_step);
    m_step = nullptr;
    deleteLater();
    if (m_window)
        step();
}
