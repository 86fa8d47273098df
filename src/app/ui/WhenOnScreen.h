#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs a step once a window is on the screen (exposed), so that a box the step shows stands
// over the window instead of on an empty screen before it. A window that is never exposed
// (started minimised, a window manager that keeps it hidden) gets the step after a bound.
class WhenOnScreen : public QObject
{
public:
    static constexpr int BoundMs = 3000;

    // The step runs at most once, from the event loop; never once the window is gone.
    static void run(QWidget *window, std::function<void()> step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WhenOnScreen(QWidget *window, std::function<void()> step);
    void fire();

    QPointer<QWidget> m_window;
    std::function<void()> m_step;
    QTimer m_bound;
};
