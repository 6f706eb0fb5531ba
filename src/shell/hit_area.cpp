#include "shell/hit_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "shell/layout.h"

namespace shell {

HitArea::HitArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
}

void HitArea::paintEvent(QPaintEvent*) {
    // Transparent over its artwork; disabled (as during the close), it veils the artwork so
    // the button reads as off.
    if (!isEnabled()) QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140));
}

void HitArea::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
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

void PressLabel::setOutlined(bool on) {
    outlined_ = on;
    update();
}

QColor outlineFor(const QColor& c) {
    // Relative luminance of the sRGB colour; the edge takes the far end of the scale.
    const auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    return l < 0.18 ? QColor(232, 232, 232) : QColor(0, 0, 0);
}

void PressLabel::paintEvent(QPaintEvent* e) {
    if (!outlined_) {
        QLabel::paintEvent(e);
        return;
    }
    const QRect r = contentsRect();
    const QFontMetricsF fm(font());
    const double width = fm.horizontalAdvance(text());
    double x = r.left();
    if (alignment() & Qt::AlignHCenter) x += (r.width() - width) / 2;
    if (alignment() & Qt::AlignRight) x += r.width() - width;
    double baseline = r.top() + fm.ascent();
    if (alignment() & Qt::AlignVCenter)
        baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    if (alignment() & Qt::AlignBottom) baseline = r.bottom() + 1 - fm.descent();

    QPainterPath path;
    path.addText(QPointF(x, baseline), font(), text());
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(path, QPen(outlineFor(colour), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, colour);
}

}  // namespace shell
