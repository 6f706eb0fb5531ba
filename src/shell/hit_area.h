#pragma once
// The skin's plain pieces: transparent hit areas over the artwork, opaque lamps, and labels
// that report presses.
#include <QLabel>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/rgb.h"

namespace shell {

// A transparent area without caption: reports a press and a release of any button, and a click
// (left press and release inside).
class HitArea : public QWidget {
    Q_OBJECT
  public:
    explicit HitArea(QWidget* parent);

  signals:
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    void clicked();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// A thin opaque label showing one colour.
class Lamp : public QWidget {
    Q_OBJECT
  public:
    explicit Lamp(QWidget* parent);
    // The tick sets every lamp every 100 ms: an unchanged colour returns here.
    void setColour(platform::Rgb c) {
        if (c != colour_) changeColour(c);
    }
    platform::Rgb colour() const { return colour_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void changeColour(platform::Rgb c);
    platform::Rgb colour_{128, 128, 128};
};

// A text label that reports presses (with the button) and left clicks.
class PressLabel : public QLabel {
    Q_OBJECT
  public:
    PressLabel(const QString& text, QWidget* parent);
    ~PressLabel() override;
    // Draws the text with a thin edge of a contrasting shade (light around dark colours, dark
    // around light ones), so any text colour reads on any background. Single-line text only.
    void setOutlined(bool on);
    // setText, except that an outlined label repaints only where the new text's glyphs differ
    // from the old one's (a clock's last digit), not its whole rectangle.
    void showText(const QString& text);
    // Where an outlined label's pixels change from `before` to `after` at its present size and
    // font: the whole rectangle when they cannot be told glyph by glyph.
    QRegion changedArea(const QString& before, const QString& after);

  signals:
    void pressed(Qt::MouseButton button);
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    struct Outlines;
    // Where a plain label's own pixels lie, measured from a paint of it, and for which text.
    struct PlainInk {
        QString text;
        Qt::Alignment alignment;
        QRect rect;
    };
    bool plainText() const;
    void measurePlainInk();

    bool outlined_ = false;
    std::unique_ptr<Outlines> outlines_;  // glyph outlines and edges, built once per font
    std::optional<PlainInk> plainInk_;
    bool measuring_ = false;
    bool measureQueued_ = false;
};

// The shade of the edge drawn around text of colour `c`.
QColor outlineFor(const QColor& c);

}  // namespace shell
