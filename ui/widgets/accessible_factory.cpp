/*
 * Chooses the accessibility object for a widget by its class name. Once installed, accessibleFor()
 * is called by Qt when an interface is needed, and answers with a class of its own where text,
 * state or actions differ, or with a plain QAccessibleWidget where a role is enough.
 */
#include "ui/widgets/accessible_factory.h"

#include <QAccessibleWidget>

#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_accessible.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/spin_buttons.h"

namespace {

// A heading drawn by hand; a line that carries on the heading above it is
// left out, since that one speaks for both.
class RaisedLabelAccessible : public QAccessibleWidget {
  public:
    explicit RaisedLabelAccessible(RaisedLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override {
        // A name set on the widget wins; the drawn caption stands in only when there is none.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<RaisedLabel*>(widget())->caption();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (static_cast<RaisedLabel*>(widget())->continuesHeading()) state.invisible = true;
        return state;
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null lets Qt go on to the base class's name and then to other factories. Names come from the
    // object's own class chain, which is what the static_casts below rely on.
    if (!widget) return nullptr;
    if (className == u"IntervalField")
        return new IntervalFieldAccessible(static_cast<IntervalField*>(widget));
    if (className == u"SpinButtons")
        return new SpinButtonsAccessible(static_cast<SpinButtons*>(widget));
    if (className == u"RaisedLabel")
        return new RaisedLabelAccessible(static_cast<RaisedLabel*>(widget));
    // The role is fixed when the interface is made, from the politeness the announcer was
    // constructed with.
    if (className == u"AlertAnnouncer")
        return new QAccessibleWidget(widget, static_cast<AlertAnnouncer*>(widget)->isPolite()
                                                 ? QAccessible::StatusBar
                                                 : QAccessible::AlertMessage);
    if (className == u"ReportPanel") return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == u"DigMarquee") return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

}  // namespace

void installAccessibleFactory() {
    QAccessible::installFactory(&accessibleFor);
}
