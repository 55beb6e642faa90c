#pragma once

class QByteArray;
class QWidget;

// Window-manager hints that Qt's X11 backend does not set. Off X11 (Wayland,
// the offscreen platform) these do nothing.

// Sets or clears _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on a
// top-level window: through the window manager when it manages the window, on
// the window's own property before it is mapped.
void setSkipTaskbar(QWidget* window, bool skip);

// The X window whose WM_STATE property, which the window manager sets when it
// takes a window on, changed in this native event; 0 for any other event.
unsigned long wmStateChangedWindow(const QByteArray& eventType, void* message);
