#include "shell/hit_area.h"

#include <QMouseEvent>
#include <QPainter>

#include "shell/layout.h"

namespace shell {

HitArea::HitArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
}

void HitArea::mousePressEvent(QMouseEvent* e) {
    emit pressed(e->button());
    e->accept();
}

void HitArea::mouseReleaseEvent(QMouseEvent* e) {
    emit released(e->button());
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    e->accept();
}

Lamp::Lamp(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Lamp::setColour(platform::Rgb c) {
    if (c == colour_) return;
    colour_ = c;
    update();
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), layout::toQColor(colour_));
}

PressLabel::PressLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void PressLabel::mousePressEvent(QMouseEvent* e) {
    emit pressed(e->button());
    e->accept();
}

void PressLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    e->accept();
}

}  // namespace shell
