#pragma once

// Tests reach a window's controls by their object names, as a user's tools
// would; the windows keep them private.
#include <QObject>
#include <QString>

// The control of that type and name under `window`; a missing one ends the
// test program, since every use after it would fail less clearly.
template <typename Control>
Control* control(const QObject& window, const QString& name) {
    auto* found = window.findChild<Control*>(name);
    if (!found) qFatal("no control named %s", qPrintable(name));
    return found;
}
