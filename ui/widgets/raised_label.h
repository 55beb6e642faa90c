#pragma once

#include <QString>
#include <QWidget>

// Fixed-size label that draws its caption raised: once in the shadow colour
// one pixel right and down, once in the highlight colour one pixel left and
// up, then in the font's colour in place, over the button-face background.
class RaisedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit RaisedLabel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
};
