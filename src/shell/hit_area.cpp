#include "shell/hit_area.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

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

void Lamp::changeColour(platform::Rgb c) {
    colour_ = c;
    update();
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), layout::toQColor(colour_));
}

namespace {

QPen edgePen(const QColor& colour) {
    return QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Where the text starts: the left end of its baseline, for the label's alignment.
QPointF textOrigin(const QRect& r, Qt::Alignment alignment, const QFontMetricsF& fm, double width) {
    double x = r.left();
    if (alignment & Qt::AlignHCenter) x += (r.width() - width) / 2;
    if (alignment & Qt::AlignRight) x += r.width() - width;
    double baseline = r.top() + fm.ascent();
    if (alignment & Qt::AlignVCenter)
        baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    if (alignment & Qt::AlignBottom) baseline = r.bottom() + 1 - fm.descent();
    return {x, baseline};
}

bool sameElements(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule()) return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element ea = a.elementAt(i), eb = b.elementAt(i);
        if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y) return false;
    }
    return true;
}

}  // namespace

// The outlined text's glyphs, each shaped and edged once at the place it is drawn. A clock shows
// a few characters at a few places, so each new second is put together from glyphs made
// before, instead of shaping the whole string and stroking its edge again. A glyph shaped alone
// at its place in the string is the same path, element for element, as QPainterPath::addText
// makes for it within the whole string, and the edge of a path is the edges of its contours:
// so the pixels are the same. Each pair of neighbouring characters is checked for that the
// first time it is met; a font that kerns or joins a pair is drawn from the whole string.
struct PressLabel::Outlines {
    struct Glyph {
        QPainterPath fill, edge;
        QRect ink;  // the pixels it touches, antialiased or not
    };

    explicit Outlines(const QFont& f) : font(f), metrics(f) {}

    double advance(char16_t c) {
        auto [it, added] = advances.try_emplace(c, 0.0);
        if (added) it->second = metrics.horizontalAdvance(QString(QChar(c)));
        return it->second;
    }

    const Glyph& glyph(char16_t c, QPointF at) {
        auto [it, added] = glyphs.try_emplace({c, at.x(), at.y()});
        if (added) {
            Glyph& g = it->second;
            g.fill.addText(at, font, QString(QChar(c)));
            g.edge = QPainterPathStroker(edgePen(Qt::black)).createStroke(g.fill);
            // A pixel outside the paths' tight bounds has none of their area: no coverage.
            g.ink = g.edge.boundingRect().united(g.fill.boundingRect()).toAlignedRect();
        }
        return it->second;
    }

    // Whether `a` then `b`, placed at `at`, shape as each alone, `b` one advance of `a` on: the
    // pair's advance is the sum of theirs (no kerning, no ligature), and, checked on the first
    // pair the font meets, the whole pair's path is the two glyphs' paths one after the other.
    bool composes(char16_t a, char16_t b, QPointF at) {
        auto [it, added] = pairs.try_emplace({a, b}, false);
        if (added) {
            const QString both = QString(QChar(a)) + QChar(b);
            it->second = metrics.horizontalAdvance(both) == advance(a) + advance(b);
            if (it->second && !placesAsWhole) {
                QPainterPath whole, parts;
                whole.addText(at, font, both);
                parts.addPath(glyph(a, at).fill);
                parts.addPath(glyph(b, {at.x() + advance(a), at.y()}).fill);
                placesAsWhole = sameElements(whole, parts);
            }
            it->second = it->second && *placesAsWhole;
        }
        return it->second;
    }

    // The glyphs of `text` as the label paints it in `r`; false when it is not drawn glyph by
    // glyph (characters outside printable ASCII, a pair that does not compose).
    bool place(const QString& text, const QRect& r, Qt::Alignment alignment,
               std::vector<const Glyph*>& out) {
        out.clear();
        if (glyphs.size() > kMostGlyphs) glyphs.clear();  // a label resized over and over
        double width = 0;
        for (QChar c : text) {
            if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
            width += advance(c.unicode());
        }
        QPointF at = textOrigin(r, alignment, metrics, width);
        // Text wider than the label starts left of it, where the font engine's rounding of a
        // glyph's place is not the same from one glyph to the next.
        if (at.x() < 0) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (i + 1 < text.size() && !composes(c, text[i + 1].unicode(), at)) return false;
            out.push_back(&glyph(c, at));
            at.rx() += advance(c);
        }
        return true;
    }

    static constexpr std::size_t kMostGlyphs = 512;
    const QFont font;
    const QFontMetricsF metrics;
    std::map<char16_t, double> advances;
    std::map<std::pair<char16_t, char16_t>, bool> pairs;
    std::optional<bool> placesAsWhole;  // the font engine places a glyph alone as in a string
    std::map<std::tuple<char16_t, double, double>, Glyph> glyphs;
    std::vector<const Glyph*> placed;  // scratch, kept for its capacity
};

PressLabel::PressLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

PressLabel::~PressLabel() = default;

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

void PressLabel::changeEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
            outlines_.reset();
            plainInk_.reset();
            break;
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::LayoutDirectionChange:
            plainInk_.reset();
            break;
        default:
            break;
    }
    QLabel::changeEvent(e);
}

void PressLabel::resizeEvent(QResizeEvent* e) {
    plainInk_.reset();
    QLabel::resizeEvent(e);
}

// Text alone, laid out the same way on every paint: what it draws is known from one paint.
bool PressLabel::plainText() const {
    const bool rich = textFormat() == Qt::RichText ||
                      (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    const auto selectable =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return !outlined_ && !rich && pixmap().isNull() && !movie() &&
           !(textInteractionFlags() & selectable);
}

// Paints the label alone onto a clear image, after the paint that found it unmeasured, and keeps
// the bounds of the pixels it drew.
void PressLabel::measurePlainInk() {
    measureQueued_ = false;
    if (!plainText() || size().isEmpty()) return;
    const double ratio = devicePixelRatioF();
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    measuring_ = true;
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    measuring_ = false;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    QRect ink;
    if (right >= 0) {
        const QRectF device(left, top, right - left + 1, bottom - top + 1);
        ink = QRectF(device.topLeft() / ratio, device.size() / ratio).toAlignedRect();
    }
    plainInk_ = PlainInk{text(), alignment(), ink};
}

QRegion PressLabel::changedArea(const QString& before, const QString& after) {
    if (!outlined_) return rect();
    if (!outlines_) outlines_ = std::make_unique<Outlines>(font());
    std::vector<const Outlines::Glyph*> was, now;
    if (!outlines_->place(before, contentsRect(), alignment(), was) ||
        !outlines_->place(after, contentsRect(), alignment(), now))
        return rect();
    QRegion changed;
    for (std::size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
        const Outlines::Glyph* a = i < was.size() ? was[i] : nullptr;
        const Outlines::Glyph* b = i < now.size() ? now[i] : nullptr;
        if (a == b) continue;  // the same glyph at the same place
        if (a) changed += a->ink;
        if (b) changed += b->ink;
    }
    return changed & rect();
}

void PressLabel::showText(const QString& text) {
    if (text == this->text()) return;
    if (!outlined_ || !isVisible() || !updatesEnabled()) {
        setText(text);
        return;
    }
    const QRegion changed = changedArea(this->text(), text);
    // QLabel::setText repaints the whole label; the changed glyphs are enough.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(changed);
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
        // "X" and "_" reach into the time display: its repaint there, every second, need not
        // lay their text out again where none of it lies.
        if (!measuring_ && plainText()) {
            if (plainInk_ && plainInk_->text == text() && plainInk_->alignment == alignment()) {
                if (!e->region().intersects(plainInk_->rect)) return;
            } else if (!measureQueued_) {
                measureQueued_ = true;
                QTimer::singleShot(0, this, &PressLabel::measurePlainInk);
            }
        }
        QLabel::paintEvent(e);
        return;
    }
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!outlines_) outlines_ = std::make_unique<Outlines>(font());
    std::vector<const Outlines::Glyph*>& placed = outlines_->placed;
    if (outlines_->place(text(), contentsRect(), alignment(), placed)) {
        // Only the glyphs that reach the area asked for: the others touch none of its pixels.
        QPainterPath edge, fill;
        edge.setFillRule(Qt::WindingFill);
        for (const Outlines::Glyph* g : placed) {
            if (!e->region().intersects(g->ink)) continue;
            edge.addPath(g->edge);
            fill.addPath(g->fill);
        }
        p.fillPath(edge, outlineFor(colour));
        p.fillPath(fill, colour);
        return;
    }
    const QFontMetricsF fm(font());
    QPainterPath path;
    path.addText(textOrigin(contentsRect(), alignment(), fm, fm.horizontalAdvance(text())), font(),
                 text());
    p.strokePath(path, edgePen(outlineFor(colour)));
    p.fillPath(path, colour);
}

}  // namespace shell
