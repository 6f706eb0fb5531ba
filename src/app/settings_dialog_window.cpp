/*
 * Builds a fixed-size window of child widgets and keeps them in step with the state in dialog_.
 * User input travels from widget signals into dialog_; its changed signal comes back to refresh,
 * which copies the state into the widgets and shows, hides and focuses the window. The controls_
 * map ties text boxes and the classic buttons to SettingsControl values for text, focus and tab
 * order, while the mix group is reached through members alone. The refreshing_ flag stops refresh
 * from feeding its own changes back.
 */
#include "app/settings_dialog_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace app {

namespace {

// Layout is given in twips, 15 to a pixel.
constexpr int px(int twips) {
    // Integer division drops a remainder: 495 twips give 33 pixels, and so would 500.
    return twips / 15;
}

// Tall enough for every group: the design's client area (2490 twips) hid the fast keys and the
// recent-file rule.
constexpr int kWidthTwips = 3480;
// 600 pixels. The last row, at kMixGroupTop + 1920 and 255 tall, ends at 8895 twips, so a further
// row needs a larger value here.
constexpr int kHeightTwips = 9000;  // the classic 6720 and the group of the mix on the music
constexpr int kMixGroupTop = 6720;

QLabel* addLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width, int height) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    // At least one line of the font it is drawn with: a face taller than the design's would
    // lose its descenders.
    l->setGeometry(px(left), px(top), px(width), std::max(px(height), l->fontMetrics().height()));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Of the heights passed in, 375 wraps onto a second line, while rows of 255 or less stay on
    // one line.
    l->setWordWrap(height > 300);
    return l;
}

void addLine(QWidget* parent, const char* name, int top) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    // Spans the full window width. The 2 pixels of height are counted again in build, where the
    // marking box has to stay clear of the line above it.
    f->setGeometry(0, px(top), px(3480), 2);
}

}  // namespace

SettingsDialogWindow::SettingsDialogWindow(SettingsDialog& dialog, QWidget* parent)
    : QWidget(parent, Qt::Dialog), dialog_(dialog) {
    // The widgets must exist before anything is connected, because refresh uses the member
    // pointers without a null check. The closing refresh loads the initial state and shows the
    // window at once if the dialog is already visible.
    build();
    connect(&dialog_, &SettingsDialog::changed, this, &SettingsDialogWindow::refresh);
    connect(qApp, &QApplication::focusChanged, this, &SettingsDialogWindow::onFocusChanged);
    refresh();
}

SettingsDialogWindow::~SettingsDialogWindow() {
    // Qt's own disconnection comes only in the QObject destructor, after controls_ is gone; a
    // focus change in between would reach onFocusChanged with no map to search.
    disconnect(qApp, nullptr, this, nullptr);
}

QLineEdit* SettingsDialogWindow::addTextBox(SettingsControl c, const char* name, int left, int top,
                                            int width, int height) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(px(left), px(top), px(width), px(height));
    e->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so a refresh does not come back
    // as typing. The control is captured by value because the parameter ends with this call.
    connect(e, &QLineEdit::textEdited, this, [this, c](const QString& t) {
        if (!refreshing_) dialog_.typeText(c, t);
    });
    // This entry is what lets refresh fill the box, onFocusChanged recognise it and the tab order
    // find it.
    controls_[c] = e;
    return e;
}

void SettingsDialogWindow::build() {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    // A narrow sans serif near the design's MS Sans Serif 8 pt, so the captions fit their boxes.
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                   QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans Condensed")});
    f.setStyleHint(QFont::SansSerif);
    // Sized in pixels like the geometry, so the text does not outgrow its boxes on a screen with
    // another DPI.
    f.setPixelSize(10);
    setFont(f);
    setFixedSize(px(kWidthTwips), px(kHeightTwips));

    addLine(this, "lineUnderMixTiming", 720);
    addLine(this, "lineAboveMarking", 1740);
    addLine(this, "lineUnderMarking", 2040);
    addLine(this, "lineUnderSave", 2520);
    addLine(this, "lineAboveRecentRule", 5520);

    addTextBox(SettingsControl::MixLengthBox, "mixLengthBox", 120, 0, 495, 285);
    addLabel(this, "mixLengthLabel", QStringLiteral("Mix length in seconds"), 720, 0, 2655, 255);
    addTextBox(SettingsControl::MixStartBox, "mixStartBox", 120, 360, 495, 285);
    addLabel(this, "mixStartLabel", QStringLiteral("Seconds before end to start Mix"), 720, 360,
             2655, 375);

    auto* marking = new QCheckBox(QStringLiteral("Enable -  Mark file for deletion."), this);
    markForDeletionCheck_ = marking;
    marking->setObjectName(QStringLiteral("markForDeletionCheck"));
    // Centred on its design row and as tall as its box needs (195 twips cut off its bottom
    // edge), between the lines above and below it whatever the font.
    const int between = px(2040) - (px(1740) + 2);
    // The lines leave 136 - 118 = 18 pixels. A hint of 16 gives a height of 16 and a top of 120 +
    // (13 - 16) / 2 = 119; a hint of 22 is cut to 18 and starts at 118. The cap also keeps the
    // lower bound of the clamp below from passing its upper bound, which std::clamp requires.
    const int markingHeight = std::min(std::max(px(195), marking->sizeHint().height()), between);
    marking->setGeometry(px(120),
                         std::clamp(px(1800) + (px(195) - markingHeight) / 2, px(1740) + 2,
                                    px(2040) - markingHeight),
                         px(3255), markingHeight);
    marking->installEventFilter(this);
    // clicked, unlike toggled, is not emitted by setChecked, so the check marks set in refresh do
    // not return as user choices.
    connect(marking, &QCheckBox::clicked, this,
            [this](bool on) { dialog_.setMarkForDeletion(on); });
    controls_[SettingsControl::MarkForDeletionCheck] = marking;

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(px(120), px(2160), px(855), px(255));
    save->setAutoDefault(false);
    save->installEventFilter(this);
    connect(save, &QPushButton::clicked, this, [this] { dialog_.save(); });
    controls_[SettingsControl::SaveButton] = save;
    addLabel(this, "saveLabel", QStringLiteral("Save Settings"), 1200, 2190, 1815, 195);

    // The fourth caption lacks its closing apostrophe, as designed.
    static const char* const kKeyCaptions[] = {"Key 'F1'", "Key 'F2'", "Key 'F3'", "Key 'F4",
                                               "Key 'F5'", "Key 'F6'", "Key 'F7'", "Key 'F8'",
                                               "Key 'F9'", "Key 'F10'"};
    for (std::size_t i = 0; i < kFastKeyCount; ++i) {
        // Two columns of five rows: index 7 is F8, in the right column at 3120 + 2 * 360 = 3840.
        // The caption table has ten entries, so kFastKeyCount must not exceed ten.
        const int top = 3120 + static_cast<int>(i % 5) * 360;
        const bool right = i >= 5;
        const QByteArray name = "fastKeyF" + QByteArray::number(static_cast<int>(i) + 1);
        addTextBox(fastKeyBox(i), (name + "Box").constData(), right ? 1800 : 120, top, 735, 285);
        addLabel(this, (name + "Label").constData(), QString::fromLatin1(kKeyCaptions[i]),
                 right ? 2640 : 960, top, right ? 855 : 735, 255);
    }
    addLabel(this, "fastKeysHelp",
             QStringLiteral("Fast Key's for file select. Selects every file "), 0, 4920, 3375, 255);
    addLabel(this, "fastKeysHelpEnd", QStringLiteral("beginning with ...."), 0, 5160, 3495, 255);

    addLabel(this, "recentAfterLabel", QStringLiteral("After "), 120, 5640, 375, 255);
    addTextBox(SettingsControl::RecentAfterCountBox, "recentAfterCountBox", 600, 5640, 615, 285);
    addLabel(this, "recentNotOlderLabel", QStringLiteral("Numbers, play a file not older"), 1320,
             5640, 2055, 255);
    addLabel(this, "recentThenLabel", QStringLiteral("then"), 120, 6000, 375, 255);
    addTextBox(SettingsControl::RecentMaxAgeBox, "recentMaxAgeBox", 600, 6000, 615, 285);
    addLabel(this, "recentDaysLabel", QStringLiteral("day's"), 1440, 6000, 975, 255);
    recentRuleCheck_ = new QCheckBox(QStringLiteral("Enable"), this);
    recentRuleCheck_->setObjectName(QStringLiteral("recentRuleCheck"));
    recentRuleCheck_->setGeometry(px(2520), px(6000), px(1095), px(255));
    recentRuleCheck_->installEventFilter(this);
    connect(recentRuleCheck_, &QCheckBox::clicked, this,
            [this](bool on) { dialog_.setRecentRule(on); });
    controls_[SettingsControl::RecentRuleCheck] = recentRuleCheck_;
    addLabel(this, "recentRuleNote", QStringLiteral("Only working when Random is active"), 120,
             6360, 3255, 255);

    // Has to come before the tab order below, which links these widgets through pointers that are
    // null until now.
    buildMixOnTheMusic();

    // Tab order of the design.
    for (int c = static_cast<int>(SettingsControl::RecentAfterCountBox);
         c < static_cast<int>(SettingsControl::MarkForDeletionCheck); ++c)
        setTabOrder(controls_[static_cast<SettingsControl>(c)],
                    controls_[static_cast<SettingsControl>(c + 1)]);
    setTabOrder(markForDeletionCheck_, smartMix_);
    setTabOrder(smartMix_, beatMix_);
    setTabOrder(beatMix_, curve_);
    setTabOrder(curve_, loudness_);
    setTabOrder(loudness_, gapless_);
    setTabOrder(gapless_, notify_);
}

// Under the classic controls: how songs are joined, beyond the mix's timing.
void SettingsDialogWindow::buildMixOnTheMusic() {
    // None of this group's widgets enters controls_, so refresh sets each of them by name; a new
    // one needs a line there and in the tab order.
    addLine(this, "lineAboveMixOnTheMusic", kMixGroupTop);
    smartMix_ = new QCheckBox(QStringLiteral("Smart mix on the music"), this);
    smartMix_->setObjectName(QStringLiteral("SmartMix"));
    smartMix_->setGeometry(px(120), px(kMixGroupTop + 120), px(3255), px(255));
    connect(smartMix_, &QCheckBox::clicked, this, [this](bool on) { dialog_.setSmartMix(on); });
    // Under the smart mix, whose analysis it needs.
    beatMix_ = new QCheckBox(QStringLiteral("Mix on the beat"), this);
    beatMix_->setObjectName(QStringLiteral("BeatMix"));
    beatMix_->setGeometry(px(360), px(kMixGroupTop + 480), px(3015), px(255));
    connect(beatMix_, &QCheckBox::clicked, this, [this](bool on) { dialog_.setBeatMix(on); });
    addLabel(this, "CurveLabel", QStringLiteral("Fade"), 120, kMixGroupTop + 840, 495, 255);
    curve_ = new QComboBox(this);
    curve_->setObjectName(QStringLiteral("Curve"));
    curve_->setGeometry(px(720), px(kMixGroupTop + 810), px(2655), px(300));
    // Each item carries its enum value as data, and both directions go through that data, so the
    // entries can be reordered without changing the stored choice.
    curve_->addItem(QStringLiteral("dB steps"), QVariant::fromValue(int(player::FadeCurve::Db)));
    curve_->addItem(QStringLiteral("Equal power"),
                    QVariant::fromValue(int(player::FadeCurve::Power)));
    curve_->addItem(QStringLiteral("S-curve"), QVariant::fromValue(int(player::FadeCurve::S)));
    // activated reports a choice by the user and not the setCurrentIndex call in refresh.
    connect(curve_, &QComboBox::activated, this, [this](int index) {
        dialog_.setCurve(static_cast<player::FadeCurve>(curve_->itemData(index).toInt()));
    });
    loudness_ = new QCheckBox(QStringLiteral("Match loudness"), this);
    loudness_->setObjectName(QStringLiteral("Loudness"));
    loudness_->setGeometry(px(120), px(kMixGroupTop + 1200), px(3255), px(255));
    connect(loudness_, &QCheckBox::clicked, this,
            [this](bool on) { dialog_.setLoudnessMatch(on); });
    gapless_ = new QCheckBox(QStringLiteral("Albums play gapless"), this);
    gapless_->setObjectName(QStringLiteral("Gapless"));
    gapless_->setGeometry(px(120), px(kMixGroupTop + 1560), px(3255), px(255));
    connect(gapless_, &QCheckBox::clicked, this, [this](bool on) { dialog_.setGapless(on); });
    notify_ = new QCheckBox(QStringLiteral("Notify on each song change"), this);
    notify_->setObjectName(QStringLiteral("Notify"));
    notify_->setGeometry(px(120), px(kMixGroupTop + 1920), px(3255), px(255));
    connect(notify_, &QCheckBox::clicked, this, [this](bool on) { dialog_.setNotify(on); });
}

QWidget* SettingsDialogWindow::control(SettingsControl c) const {
    // Looked up with find, as operator[] would add a null entry for an unknown control and cannot
    // be used in a const method.
    auto it = controls_.find(c);
    return it == controls_.end() ? nullptr : it->second;
}

void SettingsDialogWindow::refresh() {
    // Showing or focusing below can raise events at once; a change that arrives during a refresh
    // is dropped, not queued.
    if (refreshing_) return;
    refreshing_ = true;
    for (auto& [c, w] : controls_) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString t = dialog_.text(c);
            // setText moves the cursor to the end and clears the undo history, so a box that
            // already holds the text is left alone while the user types in its middle.
            if (e->text() != t) e->setText(t);
        }
    }
    recentRuleCheck_->setChecked(dialog_.recentRuleOn);
    markForDeletionCheck_->setChecked(dialog_.markForDeletionOn);
    smartMix_->setChecked(dialog_.smartMixOn);
    // findData gives -1 for a value without an item, which leaves the box with nothing selected.
    curve_->setCurrentIndex(curve_->findData(int(dialog_.curve)));
    loudness_->setChecked(dialog_.loudnessMatchOn);
    beatMix_->setChecked(dialog_.beatMixOn);
    gapless_->setChecked(dialog_.gaplessOn);
    notify_->setChecked(dialog_.notifyOn);
    if (dialog_.visible && !isVisible()) {
        // Set before show and activateWindow, as the activation may be delivered from within them
        // and changeEvent looks for this flag.
        activationPending_ = true;
        show();
        raise();
        activateWindow();
    } else if (!dialog_.visible && isVisible()) {
        hide();
    }
    // Comes after show, so the focus goes to a visible window. With refreshing_ still set,
    // onFocusChanged does not report this move back.
    if (dialog_.visible) {
        QWidget* w = control(dialog_.focus);
        if (w && !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
    }
    refreshing_ = false;
}

void SettingsDialogWindow::onFocusChanged(QWidget*, QWidget* now) {
    // The new widget is null when the focus leaves the program; the dialog then keeps its focus
    // for the return. The signal covers the whole application, so widgets of other windows arrive
    // too and match nothing in the map.
    if (refreshing_ || !now) return;
    for (auto& [c, w] : controls_)
        if (w == now) dialog_.focusTo(c);
}

// Sees the events of the widgets that installed it as a filter. Return and keypad Enter go to the
// dialog, and returning true keeps the widget from handling them as well.
bool SettingsDialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            dialog_.keyPress(kEnterKey);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsDialogWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes on losing activation too, hence the isActiveWindow test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && dialog_.visible &&
        activationPending_) {
        // Cleared first, so an activation change raised inside activate() cannot run the step
        // twice.
        activationPending_ = false;
        dialog_.activate();
    }
}

void SettingsDialogWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The dialog has to learn of the close: were its visible flag to stay true, the next refresh
    // would show the window again.
    dialog_.close();
}

}  // namespace app
