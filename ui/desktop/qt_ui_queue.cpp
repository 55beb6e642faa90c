/*
 * Queues each task even when posted from the receiving thread, so none runs inside post().
 */
#include "ui/desktop/qt_ui_queue.h"

#include <QMetaObject>

void QtUiQueue::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}
