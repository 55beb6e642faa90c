#pragma once

#include <QWidget>

// A background of 256 horizontal bands of equal height, pure blue at the top,
// each band one step of blue darker than the one above, black at the bottom.
class GradientBack : public QWidget {
    Q_OBJECT
  public:
    explicit GradientBack(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
