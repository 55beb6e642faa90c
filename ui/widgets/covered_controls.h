#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

// The controls that a widget lying over them (the report panel) hides from
// sight: they are taken out of the keyboard order, focus, input and the
// accessibility tree as well, and come back as they were when it goes.
class CoveredControls {
  public:
    // Takes away the cover's siblings that lie under it (or in the area
    // given, when larger), in whole or in part; covering again first gives
    // back what was covered before.
    void cover(QWidget* cover, const QRect& area = {});
    // Gives back what was covered.
    void uncover();
    QList<QWidget*> controls() const;

  private:
    QList<QPointer<QWidget>> covered_;
};
