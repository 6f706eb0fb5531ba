#pragma once
// Whether each caption of a window fits the control placed around it, in the font it is drawn
// with: a label's text inside its box (a word-wrapped one in its lines), a check box's box and
// text, a button's text inside its frame, a text box's line; and no caption over a separating
// line. Returns one line per misfit; `skip` names controls checked otherwise.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

namespace testing_fit {

inline std::string describe(const QWidget* w, QSize need, QSize has) {
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(w->objectName(), qobject_cast<const QLabel*>(w) ? static_cast<const QLabel*>(w)->text()
                              : qobject_cast<const QAbstractButton*>(w)
                                  ? static_cast<const QAbstractButton*>(w)->text()
                                  : QString())
        .arg(need.width())
        .arg(need.height())
        .arg(has.width())
        .arg(has.height())
        .toStdString();
}

// The text's size as drawn in `box` (wrapped to its width when `wrap`).
inline QSize textSize(const QFont& font, const QString& text, int boxWidth, bool wrap) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, wrap ? boxWidth : 100000, 100000),
                      (wrap ? Qt::TextWordWrap : 0) | Qt::TextShowMnemonic, text)
        .size();
}

inline std::vector<std::string> misfits(const QWidget& window, const QStringList& skip = {}) {
    std::vector<std::string> out;
    QList<const QFrame*> lines;
    for (const QFrame* f : window.findChildren<const QFrame*>())
        if (f->frameShape() == QFrame::HLine) lines << f;
    for (const QWidget* w : window.findChildren<const QWidget*>()) {
        // Hidden on purpose, or checked otherwise.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()) continue;
        if (skip.contains(w->objectName())) continue;
        QRect box;  // where the text or the box must fit, in the parent's coordinates
        QSize need;
        if (auto* l = qobject_cast<const QLabel*>(w)) {
            if (l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
            box = l->contentsRect().translated(l->pos());
            need = textSize(l->font(), l->text(), box.width(), l->wordWrap());
            box = QStyle::alignedRect(l->layoutDirection(), l->alignment(), need, box) & box;
        } else if (auto* c = qobject_cast<const QCheckBox*>(w)) {
            const QStyle* s = c->style();
            const QSize text = textSize(c->font(), c->text(), 0, false);
            need = QSize(
                s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                    s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c) + text.width(),
                std::max(s->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, c), text.height()));
            box = QStyle::alignedRect(c->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, need,
                                      c->geometry()) &
                  c->geometry();
        } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
            const int frame = 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            need = textSize(b->font(), b->text(), 0, false) + QSize(frame, frame);
            box = b->geometry();
        } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
            need = QSize(0, QFontMetrics(e->font()).height());
            box = e->contentsRect().translated(e->pos());
        } else {
            continue;
        }
        if (need.width() > box.width() || need.height() > box.height())
            out.push_back(describe(w, need, box.size()));
        for (const QFrame* line : lines)
            if (w->parentWidget() == line->parentWidget() && box.intersects(line->geometry()))
                out.push_back(describe(w, need, box.size()) + " lies over " +
                              line->objectName().toStdString());
    }
    return out;
}

}  // namespace testing_fit
