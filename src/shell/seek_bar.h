#pragma once
// The song's position slider. As a song plays its value moves on every second: the bar repaints
// where its handle was and where it is now, not its whole length (with the skin under it).
#include <QRect>
#include <QScrollBar>

namespace shell {

class SeekBar : public QScrollBar {
    Q_OBJECT
  public:
    explicit SeekBar(QWidget* parent);
    // Where the handle is drawn, in the bar's own coordinates.
    QRect handleRect() const;

  protected:
    void sliderChange(SliderChange change) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    QRect shownHandle_;  // where the handle was when the bar last changed
};

}  // namespace shell
