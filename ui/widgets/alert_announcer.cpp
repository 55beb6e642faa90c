/*
 * Speaks to screen readers through a tiny widget whose accessible name holds the words. announce()
 * sets the name, makes the widget visible and then sends the events, so a reader that reacts to
 * one finds the new words in place; withdraw() hides it again.
 */
#include "ui/widgets/alert_announcer.h"

#include <QAccessible>

#include "ui/widgets/accessible_factory.h"

AlertAnnouncer::AlertAnnouncer(QWidget* parent, Politeness politeness)
    : QWidget(parent), politeness_(politeness) {
    installAccessibleFactory();
    setObjectName(isPolite() ? "additionsAnnouncer" : "alertAnnouncer");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(1, 1);
    setVisible(false);
}

void AlertAnnouncer::announce(const QString& words) {
    setAccessibleName(words);
    if (isPolite()) {
        // It stays showing between messages, so the name change alone carries the news.
        setVisible(true);
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    } else {
        // Readers present an alert as it becomes showing: hidden first, so
        // that every alert shows anew.
        setVisible(false);
        setVisible(true);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Carries the words itself, in addition to the event sent above.
    QAccessibleAnnouncementEvent announcement(this, words);
    announcement.setPoliteness(isPolite() ? QAccessible::AnnouncementPoliteness::Polite
                                          : QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&announcement);
#endif
}

void AlertAnnouncer::withdraw() {
    setVisible(false);
}
