// The main window's controls: where they sit, how they look, and which handler each event calls.
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QScrollBar>

#include "library/file_list.h"
#include "library/file_list_model.h"
#include "library/folder_browser.h"
#include "library/selection_sync.h"
#include "player/player.h"
#include "shell/folder_box.h"
#include "shell/hit_area.h"
#include "shell/layout.h"
#include "shell/main_form_state.h"
#include "shell/main_window.h"
#include "shell/seek_bar.h"

namespace shell {

using namespace layout;

namespace {

QLabel* textLabel(QWidget* parent, const char* name, Twips at, const QFont& font,
                  platform::Rgb colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(toPixels(at));
    l->setFont(font);
    l->setAlignment(align);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, toQColor(colour));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 110));
    l->setPalette(p);
    return l;
}

void colours(QWidget* w, platform::Rgb text, platform::Rgb back) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, toQColor(text));
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        p.setColor(role, toQColor(back));
    p.setColor(QPalette::Highlight, QColor(40, 80, 140));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    // Disabled (as during the close), the text dims.
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(96, 96, 96));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(40, 44, 52));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(128, 128, 128));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The face at the largest size up to the design's at which `text` fits `width` pixels: the
// installed stand-ins for the design's fonts run wider.
QFont fitted(QFont f, const QString& text, int width) {
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(text) > width)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

}  // namespace

void MainWindow::createControls() {
    // No font given for the title: the toolkit's default, a plain 8-point face.
    label11_ = textLabel(this, "Label11", kLabel11,
                         fitted(msSansSerif(8), "Tovik Blendwave v4.0", toPixels(kLabel11).width()),
                         kTitleText);
    label11_->setText(state_.Label11Caption);

    const char* closeNames[] = {"Label5_0", "Label5_1"};
    const Twips closeAt[] = {kLabel5Close, kLabel5Hide};
    const char* closeText[] = {"X", "_"};
    for (int i = 0; i < 2; ++i) {
        auto* l = new PressLabel(QString::fromLatin1(closeText[i]), this);
        l->setObjectName(QString::fromLatin1(closeNames[i]));
        l->setGeometry(toPixels(closeAt[i]));  // partly above the client area, as designed
        l->setFont(arial(9.75, true));
        // The labels reach above the window's top edge: their glyphs sit at the bottom, inside.
        l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, toQColor(kLabelText));
        l->setPalette(p);
        l->setCursor(Qt::PointingHandCursor);
        label5_[static_cast<std::size_t>(i)] = l;
    }

    drive1_ = new QComboBox(this);
    drive1_->setObjectName("Drive1");
    drive1_->setGeometry(toPixels(kDrive1));
    drive1_->setFont(arial(12));
    drive1_->setToolTip("drive/path");
    // Only a click gives it the focus (which shows the folder box); the list takes it first.
    drive1_->setFocusPolicy(Qt::ClickFocus);
    colours(drive1_, kListText, kDriveBack);
    volumes_ = library::FolderBrowser::mountedVolumes();
    drive1_->addItems(volumes_);

    label9_ = textLabel(this, "Label9", kLabel9, arial(9.75, true), kLabelText);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    label2_ = textLabel(this, "Label2", kLabel2, smallFonts(6.75), kLabelText, right);
    label2_->setToolTip("Select count");
    label3_ = textLabel(this, "Label3", kLabel3, smallFonts(6.75), kLabelText, right);
    label3_->setToolTip("List count");

    label1_ = new PressLabel(QStringLiteral("00:00"), this);
    label1_->setObjectName("Label1");
    label1_->setGeometry(toPixels(kLabel1));
    label1_->setFont(fitted(msSansSerif(24), "00:00", label1_->width() - 2));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setOutlined(true);  // every colour of the time colour table reads on its panel
    label1_->setToolTip("Left mouse to invert. Right mouse to chance color");

    label4_ = textLabel(this, "Label4", kLabel4, msSansSerif(9.75), kLabelText, Qt::AlignCenter);
    label4_->setToolTip("Total selected playtime (dd:hh:mm:ss)");

    hScroll1_ = new SeekBar(this);
    hScroll1_->setObjectName("HScroll1");
    hScroll1_->setGeometry(toPixels(kHScroll1));
    hScroll1_->setFocusPolicy(Qt::NoFocus);
    hScroll1_->setStyleSheet(
        "QScrollBar:horizontal { background: rgb(20,22,26); height: 9px; margin: 0 9px; }"
        "QScrollBar::handle:horizontal { background: rgb(150,160,176); min-width: 14px;"
        " border-radius: 2px; }"
        "QScrollBar::handle:horizontal:disabled { background: rgb(70,74,82); }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {"
        " background: rgb(60,66,76); width: 9px; subcontrol-origin: margin; }"
        "QScrollBar::add-line:horizontal { subcontrol-position: right; }"
        "QScrollBar::sub-line:horizontal { subcontrol-position: left; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");

    list1_ = new QListView(this);
    list1_->setObjectName("List1");
    list1_->setGeometry(toPixels(kList1));
    list1_->setFont(arial(9.75));
    list1_->setFrameShape(QFrame::NoFrame);
    list1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list1_->viewport()->setMouseTracking(true);
    colours(list1_, kListText, kListBack);
    list1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list1_->setUniformItemSizes(true);
    model_ = std::make_unique<library::FileListModel>(list_);
    list1_->setModel(model_.get());
    sync_ = std::make_unique<library::SelectionSync>(list_, *list1_->selectionModel());

    // Created after the list so that it lies above it when shown.
    dir1_ = new FolderTree(this);
    dir1_->setObjectName("Dir1");
    dir1_->setGeometry(toPixels(kDir1));
    dir1_->setFont(arial(9.75));
    dir1_->setToolTip("path");
    dir1_->setFocusPolicy(Qt::ClickFocus);
    colours(dir1_, kListText, kListBack);
    dir1_->hide();

    for (int i = 0; i < 6; ++i) {
        auto* h = new HitArea(this);
        h->setObjectName(QStringLiteral("Label8_%1").arg(i));
        h->setGeometry(toPixels(kLabel8[static_cast<std::size_t>(i)]));
        label8_[static_cast<std::size_t>(i)] = h;
    }
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new Lamp(this);
        lamp->setObjectName(QStringLiteral("Label10_%1").arg(i));
        lamp->setGeometry(toPixels(kLabel10[static_cast<std::size_t>(i)]));
        label10_[static_cast<std::size_t>(i)] = lamp;

        auto* h = new HitArea(this);
        h->setObjectName(QStringLiteral("Label7_%1").arg(i));
        h->setGeometry(toPixels(kLabel7[static_cast<std::size_t>(i)]));
        label7_[static_cast<std::size_t>(i)] = h;

        auto* mode = new Lamp(this);
        mode->setObjectName(QStringLiteral("Label6_%1").arg(i));
        mode->setGeometry(toPixels(kLabel6[static_cast<std::size_t>(i)]));
        label6_[static_cast<std::size_t>(i)] = mode;
    }
    menu_ = buildMainMenu(this, handlers_.menu);
}

void MainWindow::connectControls() {
    for (int i = 0; i < 6; ++i) {
        HitArea* h = label8_[static_cast<std::size_t>(i)];
        connect(h, &HitArea::pressed, this, [this, i] { Label8_MouseDown(i); });
        connect(h, &HitArea::released, this, [this, i] { Label8_MouseUp(i); });
        connect(h, &HitArea::clicked, this, [this, i] {
            player_.press(static_cast<player::TransportButton>(i));
            render();
        });
    }
    for (int i = 0; i < 4; ++i) {
        connect(label7_[static_cast<std::size_t>(i)], &HitArea::clicked, this, [this, i] {
            player_.press(static_cast<player::ModeButton>(i));
            render();
        });
    }
    for (int i = 0; i < 2; ++i)
        connect(label5_[static_cast<std::size_t>(i)], &PressLabel::clicked, this,
                [this, i] { Label5_Click(i); });
    connect(label1_, &PressLabel::pressed, this, &MainWindow::Label1_MouseDown);

    connect(list1_, &QListView::doubleClicked, this, [this] {
        player_.playSelected();
        render();
    });
    connect(hScroll1_, &QScrollBar::sliderMoved, this,
            [this](int value) { player_.dragSlider(value); });
    connect(hScroll1_, &QScrollBar::sliderReleased, this, [this] {
        player_.seek(hScroll1_->value());
        render();
    });
    connect(hScroll1_, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
            return;
        player_.seek(hScroll1_->sliderPosition());
    });
    // Whatever changes the box's entry (the user, not render(), which blocks its signals) makes
    // the next render look the volume up again.
    connect(drive1_, &QComboBox::currentIndexChanged, this,
            [this] { shown_.drive1Current = false; });
    connect(drive1_, &QComboBox::activated, this, [this](int index) {
        browser_.Drive1_Change(drive1_->itemText(index));
        render();
    });
    // A single click picks a folder in the box; a double click opens it (lists it).
    connect(dir1_, &QTreeView::clicked, this, [this] {
        browser_.Dir1_Click();
        render();
    });
    connect(dir1_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        browser_.Dir1_Change(dir1_->folderAt(index));
        render();
    });

    // Keys reach the window's handler before the control that has the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{list1_, drive1_, dir1_, hScroll1_})
        w->installEventFilter(this);
    list1_->viewport()->installEventFilter(this);
    dir1_->viewport()->installEventFilter(this);
    label11_->installEventFilter(this);
}

}  // namespace shell
