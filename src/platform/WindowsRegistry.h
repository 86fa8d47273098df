#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "platform/Registry.h"

// The Win32 registry. The installation's other programs are 32-bit, so by default the
// 32-bit view is used (on 64-bit Windows their keys live under WOW6432Node); a caller that
// reads a 64-bit program's keys asks for the native view.
class WindowsRegistry : public Registry
{
public:
    enum View { View32, ViewNative };

    explicit WindowsRegistry(View view = View32);

    QString readData(Root root, const QString &key, const QString &name) const override;
    bool writeString(Root root, const QString &key, const QString &name,
                     const QString &text) override;

private:
    View m_view;
};

#endif // Q_OS_WIN
