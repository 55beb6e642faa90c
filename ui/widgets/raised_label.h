#pragma once

#include <QString>
#include <QWidget>

// Fixed-size label that draws its caption raised: once in the shadow colour
// one pixel right and down, once in the highlight colour one pixel left and
// up, then in the face colour in place, over the button-face background.
class RaisedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit RaisedLabel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    // The label is the second line of the heading above it, which names the
    // whole heading to screen readers; readers leave this one out.
    void setContinuesHeading(bool on) { continuesHeading_ = on; }
    bool continuesHeading() const { return continuesHeading_; }
    // The font's colour (WindowText) where it reads on the button face, else
    // a readable one from the palette.
    QColor faceColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
    bool continuesHeading_ = false;
};
