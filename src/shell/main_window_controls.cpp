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

// Builds a plain label from a design position in twips. The label is a child of `parent`, which
// deletes it, so callers keep only a bare pointer.
QLabel* textLabel(QWidget* parent, const char* name, Twips at, const QFont& font,
                  platform::Rgb colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(toPixels(at));
    l->setFont(font);
    l->setAlignment(align);
    QPalette p = l->palette();
    // Without a group, setColor writes the active, inactive and disabled groups alike. The
    // disabled grey on the next line therefore has to come second, or this call would overwrite
    // it.
    p.setColor(QPalette::WindowText, toQColor(colour));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 110));
    l->setPalette(p);
    return l;
}

// Gives a control its own dark palette in place of the toolkit's. The plain setColor calls fill
// the three colour groups at once, so the Disabled overrides must stay below them.
void colours(QWidget* w, platform::Rgb text, platform::Rgb back) {
    QPalette p = w->palette();
    // Widgets draw their text with different roles: an item view uses Text, a button-like control
    // ButtonText. Setting them together lets one helper serve the combo box, the list and the
    // tree.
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
    // Has Qt fill the widget with its Window colour before it paints; a child widget otherwise
    // lets the window's skin show through.
    w->setAutoFillBackground(true);
}

// The face at the largest size up to the design's at which `text` fits `width` pixels: the
// installed stand-ins for the design's fonts run wider.
QFont fitted(QFont f, const QString& text, int width) {
    // Goes down in half points and stops at 6 or just below, even if the text is still too wide:
    // from 8 it tries 7.5, 7, 6.5 and 6. A font sized in pixels reports a point size of -1 and
    // comes back unchanged.
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(text) > width)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

}  // namespace

// Runs once from the constructor, before connectControls() and the first render(), which both use
// these pointers unchecked. The controls are children of the window, and siblings created later
// lie above earlier ones. Only the model and the selection sync are owned through members.
void MainWindow::createControls() {
    // No font given for the title: the toolkit's default, a plain 8-point face.
    caption_ = textLabel(this, "caption", kCaption,
                         fitted(msSansSerif(8), "Tovik Blendwave v4.0", toPixels(kCaption).width()),
                         kTitleText);
    // The font was fitted to the fixed string above, not to this text, so a longer caption does
    // not make it shrink.
    caption_->setText(state_.caption);

    // The three arrays and cornerButtons_ share one index, which connectControls() passes on to
    // closeOrHide(): 0 closes, 1 hides or minimises. Reorder them only together.
    const char* closeNames[] = {"close", "hide"};
    const Twips closeAt[] = {kCloseButton, kHideButton};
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
        cornerButtons_[static_cast<std::size_t>(i)] = l;
    }

    volumeBox_ = new QComboBox(this);
    volumeBox_->setObjectName("volumeBox");
    volumeBox_->setGeometry(toPixels(kVolumeBox));
    volumeBox_->setFont(arial(12));
    volumeBox_->setToolTip("drive/path");
    // Only a click gives it the focus (which shows the folder box); the list takes it first.
    volumeBox_->setFocusPolicy(Qt::ClickFocus);
    colours(volumeBox_, kListText, kDriveBack);
    // Read once, here. renderFolderBox() uses a position in volumes_ directly as the index in the
    // box, so both must hold the same entries in the same order. A root not in the list gives -1
    // and leaves the box as it is.
    volumes_ = library::FolderBrowser::mountedVolumes();
    volumeBox_->addItems(volumes_);

    songTitle_ = textLabel(this, "songTitle", kSongTitle, arial(9.75, true), kLabelText);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    selectCount_ =
        textLabel(this, "selectCount", kSelectCount, smallFonts(6.75), kLabelText, right);
    selectCount_->setToolTip("Select count");
    listCount_ = textLabel(this, "listCount", kListCount, smallFonts(6.75), kLabelText, right);
    listCount_->setToolTip("List count");

    timeDisplay_ = new PressLabel(QStringLiteral("00:00"), this);
    timeDisplay_->setObjectName("timeDisplay");
    timeDisplay_->setGeometry(toPixels(kTimeDisplay));
    // Needs the geometry set above, since it measures against the label's real width, less two
    // pixels.
    timeDisplay_->setFont(fitted(msSansSerif(24), "00:00", timeDisplay_->width() - 2));
    timeDisplay_->setAlignment(Qt::AlignCenter);
    timeDisplay_->setOutlined(true);  // every colour of the time colour table reads on its panel
    timeDisplay_->setToolTip("Left mouse to invert. Right mouse to chance color");

    selectedPlaytime_ = textLabel(this, "selectedPlaytime", kSelectedPlaytime, msSansSerif(9.75),
                                  kLabelText, Qt::AlignCenter);
    selectedPlaytime_->setToolTip("Total selected playtime (dd:hh:mm:ss)");

    positionSlider_ = new SeekBar(this);
    positionSlider_->setObjectName("positionSlider");
    positionSlider_->setGeometry(toPixels(kPositionSlider));
    // A click on the bar leaves the keyboard focus where it was, for instance on the song list.
    positionSlider_->setFocusPolicy(Qt::NoFocus);
    // The 9px side margins are the room for the two 9px arrow buttons, so change these widths
    // together.
    positionSlider_->setStyleSheet(
        "QScrollBar:horizontal { background: rgb(20,22,26); height: 9px; margin: 0 9px; }"
        "QScrollBar::handle:horizontal { background: rgb(150,160,176); min-width: 14px;"
        " border-radius: 2px; }"
        "QScrollBar::handle:horizontal:disabled { background: rgb(70,74,82); }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {"
        " background: rgb(60,66,76); width: 9px; subcontrol-origin: margin; }"
        "QScrollBar::add-line:horizontal { subcontrol-position: right; }"
        "QScrollBar::sub-line:horizontal { subcontrol-position: left; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");

    songList_ = new QListView(this);
    songList_->setObjectName("songList");
    songList_->setGeometry(toPixels(kSongList));
    songList_->setFont(arial(9.75));
    songList_->setFrameShape(QFrame::NoFrame);
    songList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, moves arrive only while a button is held, and eventFilter() could not hide
    // the folder box when the pointer merely passes over the list.
    songList_->viewport()->setMouseTracking(true);
    colours(songList_, kListText, kListBack);
    songList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view measures one row and takes that size for the rest, so the rows must stay equally
    // high.
    songList_->setUniformItemSizes(true);
    model_ = std::make_unique<library::FileListModel>(list_);
    songList_->setModel(model_.get());
    // Must follow setModel(), which gives the view a new selection model. Setting another model
    // later would leave the sync tied to the old selection.
    sync_ = std::make_unique<library::SelectionSync>(list_, *songList_->selectionModel());

    // Created after the list so that it lies above it when shown.
    folderTree_ = new FolderTree(this);
    folderTree_->setObjectName("folderTree");
    folderTree_->setGeometry(toPixels(kFolderTree));
    folderTree_->setFont(arial(9.75));
    folderTree_->setToolTip("path");
    folderTree_->setFocusPolicy(Qt::ClickFocus);
    colours(folderTree_, kListText, kListBack);
    // An explicit hide is needed: showing the window also shows children that were never hidden by
    // a call. renderFolderBox() reveals the tree when the browser asks for it.
    folderTree_->hide();

    // The index becomes a player::TransportButton in connectControls(), so the order of
    // kTransportButtons must match that enum. Only 0 to 3 have a lamp; repaintLamp() ignores 4 and
    // 5.
    for (int i = 0; i < 6; ++i) {
        auto* h = new HitArea(this);
        h->setObjectName(QStringLiteral("transportButton%1").arg(i));
        h->setGeometry(toPixels(kTransportButtons[static_cast<std::size_t>(i)]));
        transportButtons_[static_cast<std::size_t>(i)] = h;
    }
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new Lamp(this);
        lamp->setObjectName(QStringLiteral("transportLamp%1").arg(i));
        lamp->setGeometry(toPixels(kTransportLamps[static_cast<std::size_t>(i)]));
        transportLamps_[static_cast<std::size_t>(i)] = lamp;

        auto* h = new HitArea(this);
        h->setObjectName(QStringLiteral("modeButton%1").arg(i));
        h->setGeometry(toPixels(kModeButtons[static_cast<std::size_t>(i)]));
        modeButtons_[static_cast<std::size_t>(i)] = h;

        auto* mode = new Lamp(this);
        mode->setObjectName(QStringLiteral("modeLamp%1").arg(i));
        mode->setGeometry(toPixels(kModeLamps[static_cast<std::size_t>(i)]));
        modeLamps_[static_cast<std::size_t>(i)] = mode;
    }
    // This still runs inside the constructor, before a caller can reach handlers(), so
    // handlers_.menu holds just its defaults here.
    menu_ = buildMainMenu(this, handlers_.menu);
}

// Most handlers pass the event to the player or the browser and then call render(), so the result
// shows at once instead of at the next tick.
void MainWindow::connectControls() {
    for (int i = 0; i < 6; ++i) {
        HitArea* h = transportButtons_[static_cast<std::size_t>(i)];
        connect(h, &HitArea::pressed, this, [this, i] { transportPressed(i); });
        connect(h, &HitArea::released, this, [this, i] { transportReleased(i); });
        // The button's action runs on the click. The two connections above only report the hold
        // and the release and repaint the lamp.
        connect(h, &HitArea::clicked, this, [this, i] {
            player_.press(static_cast<player::TransportButton>(i));
            render();
        });
    }
    for (int i = 0; i < 4; ++i) {
        connect(modeButtons_[static_cast<std::size_t>(i)], &HitArea::clicked, this, [this, i] {
            // The cast decides which button is meant: 0 here is the first ModeButton, not the
            // first TransportButton.
            player_.press(static_cast<player::ModeButton>(i));
            render();
        });
    }
    for (int i = 0; i < 2; ++i)
        connect(cornerButtons_[static_cast<std::size_t>(i)], &PressLabel::clicked, this,
                [this, i] { closeOrHide(i); });
    // Uses the press signal because it carries the mouse button: left toggles the elapsed display,
    // right moves to the next colour.
    connect(timeDisplay_, &PressLabel::pressed, this, &MainWindow::timeDisplayPressed);

    connect(songList_, &QListView::doubleClicked, this, [this] {
        player_.playSelected();
        render();
    });
    // A drag only reports its position and does not seek. Meanwhile render() leaves the bar alone,
    // because isSliderDown() is true.
    connect(positionSlider_, &QScrollBar::sliderMoved, this,
            [this](int value) { player_.dragSlider(value); });
    // The drag ends in a single seek. The slider no longer counts as down when this signal comes,
    // so render() may write the player's position back to it.
    connect(positionSlider_, &QScrollBar::sliderReleased, this, [this] {
        player_.seek(positionSlider_->value());
        render();
    });
    connect(positionSlider_, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
            return;
        // The signal comes before the bar takes over its new value, so value() would still be the
        // old one: a step of 5 from 100 gives sliderPosition() 105 but value() 100. Drags were
        // filtered out above, as they seek on release.
        player_.seek(positionSlider_->sliderPosition());
    });
    // Whatever changes the box's entry (the user, not render(), which blocks its signals) makes
    // the next render look the volume up again.
    connect(volumeBox_, &QComboBox::currentIndexChanged, this,
            [this] { shown_.volumeCurrent = false; });
    // Sent only for a choice by the user, after currentIndexChanged has cleared volumeCurrent. The
    // render() here therefore sets the box to the browser's volume again, which undoes the choice
    // if changeVolume() kept the old one.
    connect(volumeBox_, &QComboBox::activated, this, [this](int index) {
        browser_.changeVolume(volumeBox_->itemText(index));
        render();
    });
    // A single click picks a folder in the box; a double click opens it (lists it).
    connect(folderTree_, &QTreeView::clicked, this, [this] {
        browser_.folderBoxClicked();
        render();
    });
    // The first click of a double click has already gone through the handler above, so
    // folderBoxClicked() runs before openFolder().
    connect(folderTree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        browser_.openFolder(folderTree_->folderAt(index));
        render();
    });

    // Keys reach the window's handler before the control that has the focus.
    for (QWidget* w :
         std::initializer_list<QWidget*>{songList_, volumeBox_, folderTree_, positionSlider_})
        w->installEventFilter(this);
    // Mouse events of a scrolling view go to its viewport, keys to the view itself, so both need
    // the filter. Installing comes last because eventFilter() dereferences the list and the tree
    // whichever control sent the mouse event.
    songList_->viewport()->installEventFilter(this);
    // The filter sees a release before the tree does, so folderBoxReleased() runs ahead of the
    // clicked handler.
    folderTree_->viewport()->installEventFilter(this);
    // The caption covers part of the window, so presses on it reach the window drag only through
    // the filter.
    caption_->installEventFilter(this);
}

}  // namespace shell
