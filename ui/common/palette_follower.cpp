#include "ui/common/palette_follower.h"

#include <QEvent>
#include <QWidget>

#include "ui/common/readable_colours.h"

namespace {

// Owned by the widget it watches.
class PaletteFollower : public QObject {
  public:
    PaletteFollower(QWidget* widget, std::function<void(QWidget*)> recolour)
        : QObject(widget), widget_(widget), recolour_(std::move(recolour)) {
        widget->installEventFilter(this);
        apply();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // By the time the widget hears of the change its palette holds the
        // new colours; an application-wide change arrives as one too.
        if (watched == widget_ && event->type() == QEvent::PaletteChange) apply();
        return QObject::eventFilter(watched, event);
    }

  private:
    void apply() {
        if (applying_) return;  // recolouring changes the palette once more
        applying_ = true;
        recolour_(widget_);
        applying_ = false;
    }

    QWidget* widget_;
    std::function<void(QWidget*)> recolour_;
    bool applying_ = false;
};

}  // namespace

void recolourOnPaletteChange(QWidget* widget, std::function<void(QWidget*)> recolour) {
    new PaletteFollower(widget, std::move(recolour));
}

void followButtonFace(QWidget* textArea, const QColor& designText) {
    recolourOnPaletteChange(textArea, [designText](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        palette.setColor(QPalette::Text, readableOnButtonFace(designText, palette));
        widget->setPalette(palette);
    });
}
