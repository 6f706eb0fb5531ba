#include "shell/seek_bar.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace shell {

SeekBar::SeekBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

QRect SeekBar::handleRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
}

void SeekBar::sliderChange(SliderChange change) {
    const QRect was = shownHandle_;
    shownHandle_ = handleRect();
    // A style that fades its bars in on a move keeps its own repaint.
    if (change != SliderValueChange || was.isNull() ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Only the handle moves: the groove on either side of it is drawn the same for any value.
    if (shownHandle_ != was) update(QRegion(was) + shownHandle_);
}

void SeekBar::resizeEvent(QResizeEvent* e) {
    QScrollBar::resizeEvent(e);
    shownHandle_ = handleRect();
}

void SeekBar::changeEvent(QEvent* e) {
    QScrollBar::changeEvent(e);
    // A new style or style sheet draws the handle elsewhere, and repaints the whole bar anyway.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::EnabledChange)
        shownHandle_ = handleRect();
}

}  // namespace shell
