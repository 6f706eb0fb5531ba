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
    return twips / 15;
}

// Tall enough for every group: the design's client area (2490 twips) hid the fast keys and the
// recent-file rule.
constexpr int kWidthTwips = 3480;
constexpr int kHeightTwips = 7920;  // the classic 6720 and the group of the mix on the music
constexpr int kMixGroupTop = 6720;

QLabel* addLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width, int height) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    // At least one line of the font it is drawn with: a face taller than the design's would
    // lose its descenders.
    l->setGeometry(px(left), px(top), px(width), std::max(px(height), l->fontMetrics().height()));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(height > 300);
    return l;
}

void addLine(QWidget* parent, const char* name, int top) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(0, px(top), px(3480), 2);
}

}  // namespace

SettingsDialogWindow::SettingsDialogWindow(SettingsDialog& dialog, QWidget* parent)
    : QWidget(parent, Qt::Dialog), dialog_(dialog) {
    build();
    connect(&dialog_, &SettingsDialog::changed, this, &SettingsDialogWindow::refresh);
    connect(qApp, &QApplication::focusChanged, this, &SettingsDialogWindow::onFocusChanged);
    refresh();
}

SettingsDialogWindow::~SettingsDialogWindow() {
    disconnect(qApp, nullptr, this, nullptr);
}

QLineEdit* SettingsDialogWindow::addTextBox(SettingsControl c, const char* name, int left, int top,
                                            int width, int height) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(px(left), px(top), px(width), px(height));
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this, c](const QString& t) {
        if (!refreshing_) dialog_.typeText(c, t);
    });
    controls_[c] = e;
    return e;
}

void SettingsDialogWindow::build() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Settings"));
    // A narrow sans serif near the design's MS Sans Serif 8 pt, so the captions fit their boxes.
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                   QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans Condensed")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(10);
    setFont(f);
    setFixedSize(px(kWidthTwips), px(kHeightTwips));

    addLine(this, "Line2", 720);
    addLine(this, "Line4", 1740);
    addLine(this, "Line5", 2040);
    addLine(this, "Line1", 2520);
    addLine(this, "Line3", 5520);

    addTextBox(SettingsControl::Text3, "Text3", 120, 0, 495, 285);
    addLabel(this, "Label5", QStringLiteral("Mix length in seconds"), 720, 0, 2655, 255);
    addTextBox(SettingsControl::Text4, "Text4", 120, 360, 495, 285);
    addLabel(this, "Label6", QStringLiteral("Seconds before end to start Mix"), 720, 360, 2655,
             375);

    check2_ = new QCheckBox(QStringLiteral("Enable -  Mark file for deletion."), this);
    check2_->setObjectName(QStringLiteral("Check2"));
    // Centred on its design row and as tall as its box needs (195 twips cut off its bottom
    // edge), between Line4 and Line5 whatever the font.
    const int between = px(2040) - (px(1740) + 2);
    const int check2Height = std::min(std::max(px(195), check2_->sizeHint().height()), between);
    check2_->setGeometry(
        px(120),
        std::clamp(px(1800) + (px(195) - check2Height) / 2, px(1740) + 2, px(2040) - check2Height),
        px(3255), check2Height);
    check2_->installEventFilter(this);
    connect(check2_, &QCheckBox::clicked, this, [this](bool on) { dialog_.setCheck2(on ? 1 : 0); });
    controls_[SettingsControl::Check2] = check2_;

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("Command1"));
    save->setGeometry(px(120), px(2160), px(855), px(255));
    save->setAutoDefault(false);
    save->installEventFilter(this);
    connect(save, &QPushButton::clicked, this, [this] { dialog_.Command1_Click(); });
    controls_[SettingsControl::Command1] = save;
    addLabel(this, "Label9", QStringLiteral("Save Settings"), 1200, 2190, 1815, 195);

    static const char* const kKeyBoxes[] = {"Text6",  "Text7",  "Text8",  "Text9",  "Text10",
                                            "Text11", "Text12", "Text13", "Text14", "Text15"};
    static const char* const kKeyLabels[] = {"Label10", "Label11", "Label12", "Label13", "Label14",
                                             "Label15", "Label16", "Label17", "Label18", "Label19"};
    // The fourth caption lacks its closing apostrophe, as designed.
    static const char* const kKeyCaptions[] = {"Key 'F1'", "Key 'F2'", "Key 'F3'", "Key 'F4",
                                               "Key 'F5'", "Key 'F6'", "Key 'F7'", "Key 'F8'",
                                               "Key 'F9'", "Key 'F10'"};
    for (int i = 0; i < 10; ++i) {
        const int top = 3120 + (i % 5) * 360;
        const bool right = i >= 5;
        addTextBox(static_cast<SettingsControl>(static_cast<int>(SettingsControl::Text6) + i),
                   kKeyBoxes[i], right ? 1800 : 120, top, 735, 285);
        addLabel(this, kKeyLabels[i], QString::fromLatin1(kKeyCaptions[i]), right ? 2640 : 960, top,
                 right ? 855 : 735, 255);
    }
    addLabel(this, "Label20", QStringLiteral("Fast Key's for file select. Selects every file "), 0,
             4920, 3375, 255);
    addLabel(this, "Label21", QStringLiteral("beginning with ...."), 0, 5160, 3495, 255);

    addLabel(this, "Label1", QStringLiteral("After "), 120, 5640, 375, 255);
    addTextBox(SettingsControl::Text1, "Text1", 600, 5640, 615, 285);
    addLabel(this, "Label2", QStringLiteral("Numbers, play a file not older"), 1320, 5640, 2055,
             255);
    addLabel(this, "Label3", QStringLiteral("then"), 120, 6000, 375, 255);
    addTextBox(SettingsControl::Text2, "Text2", 600, 6000, 615, 285);
    addLabel(this, "Label4", QStringLiteral("day's"), 1440, 6000, 975, 255);
    check1_ = new QCheckBox(QStringLiteral("Enable"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setGeometry(px(2520), px(6000), px(1095), px(255));
    check1_->installEventFilter(this);
    connect(check1_, &QCheckBox::clicked, this, [this](bool on) { dialog_.setCheck1(on ? 1 : 0); });
    controls_[SettingsControl::Check1] = check1_;
    addLabel(this, "Label22", QStringLiteral("Only working when Random is active"), 120, 6360, 3255,
             255);

    buildMixOnTheMusic();

    // Tab order of the design.
    const SettingsControl order[] = {
        SettingsControl::Text1,  SettingsControl::Check1, SettingsControl::Text2,
        SettingsControl::Text3,  SettingsControl::Text4,  SettingsControl::Command1,
        SettingsControl::Text6,  SettingsControl::Text7,  SettingsControl::Text8,
        SettingsControl::Text9,  SettingsControl::Text10, SettingsControl::Text11,
        SettingsControl::Text12, SettingsControl::Text13, SettingsControl::Text14,
        SettingsControl::Text15, SettingsControl::Check2};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(controls_[order[i]], controls_[order[i + 1]]);
    setTabOrder(controls_[SettingsControl::Check2], smartMix_);
    setTabOrder(smartMix_, curve_);
    setTabOrder(curve_, loudness_);
}

// Under the classic controls: how songs are joined, beyond the mix's timing.
void SettingsDialogWindow::buildMixOnTheMusic() {
    addLine(this, "Line6", kMixGroupTop);
    smartMix_ = new QCheckBox(QStringLiteral("Smart mix on the music"), this);
    smartMix_->setObjectName(QStringLiteral("SmartMix"));
    smartMix_->setGeometry(px(120), px(kMixGroupTop + 120), px(3255), px(255));
    connect(smartMix_, &QCheckBox::clicked, this,
            [this](bool on) { dialog_.setSmartMix(on ? 1 : 0); });
    addLabel(this, "CurveLabel", QStringLiteral("Fade"), 120, kMixGroupTop + 480, 495, 255);
    curve_ = new QComboBox(this);
    curve_->setObjectName(QStringLiteral("Curve"));
    curve_->setGeometry(px(720), px(kMixGroupTop + 450), px(2655), px(300));
    curve_->addItem(QStringLiteral("dB steps"), QVariant::fromValue(int(player::FadeCurve::Db)));
    curve_->addItem(QStringLiteral("Equal power"),
                    QVariant::fromValue(int(player::FadeCurve::Power)));
    curve_->addItem(QStringLiteral("S-curve"), QVariant::fromValue(int(player::FadeCurve::S)));
    connect(curve_, &QComboBox::activated, this, [this](int index) {
        dialog_.setCurve(static_cast<player::FadeCurve>(curve_->itemData(index).toInt()));
    });
    loudness_ = new QCheckBox(QStringLiteral("Match loudness"), this);
    loudness_->setObjectName(QStringLiteral("Loudness"));
    loudness_->setGeometry(px(120), px(kMixGroupTop + 840), px(3255), px(255));
    connect(loudness_, &QCheckBox::clicked, this,
            [this](bool on) { dialog_.setLoudness(on ? 1 : 0); });
}

QWidget* SettingsDialogWindow::control(SettingsControl c) const {
    auto it = controls_.find(c);
    return it == controls_.end() ? nullptr : it->second;
}

void SettingsDialogWindow::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    for (auto& [c, w] : controls_) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString t = dialog_.text(c);
            if (e->text() != t) e->setText(t);
        }
    }
    check1_->setChecked(dialog_.Check1 == 1);
    check2_->setChecked(dialog_.Check2 == 1);
    smartMix_->setChecked(dialog_.SmartMixCheck == 1);
    curve_->setCurrentIndex(curve_->findData(int(dialog_.Curve)));
    loudness_->setChecked(dialog_.LoudnessCheck == 1);
    if (dialog_.Visible && !isVisible()) {
        activationPending_ = true;
        show();
        raise();
        activateWindow();
    } else if (!dialog_.Visible && isVisible()) {
        hide();
    }
    if (dialog_.Visible) {
        QWidget* w = control(dialog_.Focus);
        if (w && !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
    }
    refreshing_ = false;
}

void SettingsDialogWindow::onFocusChanged(QWidget*, QWidget* now) {
    if (refreshing_ || !now) return;
    for (auto& [c, w] : controls_)
        if (w == now) dialog_.focusTo(c);
}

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
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && dialog_.Visible &&
        activationPending_) {
        activationPending_ = false;
        dialog_.Form_Activate();
    }
}

void SettingsDialogWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    dialog_.Form_Unload();
}

}  // namespace app
