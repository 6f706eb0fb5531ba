#include "shell/main_window.h"

#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "library/file_list.h"
#include "library/file_list_model.h"
#include "library/folder_browser.h"
#include "library/selection_sync.h"
#include "player/player.h"
#include "shell/folder_box.h"
#include "shell/hit_area.h"
#include "shell/layout.h"
#include "shell/main_form_state.h"
#include "shell/skin.h"

namespace shell {

namespace {
// A Wayland client does not place its windows: the compositor does, and ignores a move.
bool compositorPlacesWindows() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}
}  // namespace

MainWindow::MainWindow(player::Player& player, library::FileList& list,
                       library::FolderBrowser& browser, MainFormState& state)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      player_(player),
      list_(list),
      browser_(browser),
      state_(state),
      skin_(builtInSkin()) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Blendwave"));
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setMouseTracking(true);
    setAcceptDrops(true);
    drag_.byHand = !compositorPlacesWindows();
    createControls();
    connectControls();
    connect(&list_, &library::FileList::focusRequested, this, &MainWindow::focusList);
    render();
}

MainWindow::~MainWindow() = default;

void MainWindow::setSkin(const QImage& picture) {
    skin_ = picture;
    update();
}

void MainWindow::centreOnPrimaryScreen() {
    if (compositorPlacesWindows()) return;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

namespace {

// The tick renders every 100 ms, mostly with nothing changed: a string that is the very one set
// last time (the same characters in the same memory, which the copy kept here holds alive) is
// not compared or set again.
void showText(QLabel* label, QString& shown, const QString& text) {
    if (text.constData() == shown.constData() && text.size() == shown.size()) return;
    shown = text;
    label->setText(text);
}

// setEnabled without the work when the widget's own flag already says so; a widget disabled
// only through its parent still takes the call, so it stays off when the parent comes back.
void showEnabled(QWidget* w, bool on) {
    if (w->testAttribute(Qt::WA_ForceDisabled) == !on) return;
    w->setEnabled(on);
}

}  // namespace

void MainWindow::render() {
    const player::PlayerState& pl = player_.state();
    view_.update(pl, list_);
    const MainView& v = view_;
    showText(caption_, shown_.caption, state_.caption);
    showText(songTitle_, shown_.songTitle, v.title);
    showText(selectCount_, shown_.selectCount, v.selectCount);
    showText(listCount_, shown_.listCount, v.listCount);
    showText(selectedPlaytime_, shown_.selectedPlaytime, v.playtime);
    showEnabled(selectedPlaytime_, v.playtimeEnabled);
    if (!(v.time.constData() == shown_.time.constData() && v.time.size() == shown_.time.size())) {
        shown_.time = v.time;
        timeDisplay_->showText(v.time);
    }
    // A palette set anew costs a resolve and a repaint check on every tick: only on a change.
    if (state_.timeTextColour != shown_.timeColour) {
        const QColor timeColour = layout::toQColor(state_.timeTextColour);
        if (timeDisplay_->palette().color(QPalette::WindowText) != timeColour) {
            QPalette tp = timeDisplay_->palette();
            tp.setColor(QPalette::WindowText, timeColour);
            timeDisplay_->setPalette(tp);
        }
        shown_.timeColour = state_.timeTextColour;
    }

    for (std::size_t i = 0; i < 4; ++i) {
        transportLamps_[i]->setColour(v.transportLamps.values[i]);
        modeLamps_[i]->setColour(v.modeLamps.values[i]);
    }
    for (std::size_t i = 0; i < 6; ++i)
        showEnabled(transportButtons_[i], v.hitAreaEnabled.values[i]);

    const player::Slider& s = pl.positionSlider;
    if (!positionSlider_->isSliderDown()) {
        auto clamp = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int min = clamp(s.min), max = clamp(std::max(s.min, s.max));
        const int page = clamp(s.largeChange), step = clamp(s.smallChange), value = clamp(s.value);
        // The scroll bar bounds the value to its range, so a value outside it is set every time,
        // as before; the usual tick, with the same range and value, leaves the bar alone.
        if (positionSlider_->minimum() != min || positionSlider_->maximum() != max ||
            positionSlider_->pageStep() != page || positionSlider_->singleStep() != step ||
            positionSlider_->value() != value) {
            QSignalBlocker block(positionSlider_);
            positionSlider_->setRange(min, max);
            positionSlider_->setPageStep(page);
            positionSlider_->setSingleStep(step);
            positionSlider_->setValue(value);
        }
    }
    showEnabled(positionSlider_, s.enabled);
    if (songList_->isHidden() == list_.visible) songList_->setVisible(list_.visible);
    showEnabled(songList_, list_.enabled);
    renderFolderBox();
}

void MainWindow::renderFolderBox() {
    // The volume is looked up in the list only when it is another string than last time, or
    // the box has shown another entry since (the user picked one).
    const bool sameDrive = browser_.volumeRoot.constData() == shown_.volume.constData() &&
                           browser_.volumeRoot.size() == shown_.volume.size();
    if (!sameDrive || !shown_.volumeCurrent) {
        shown_.volume = browser_.volumeRoot;
        const int vi = volumes_.indexOf(browser_.volumeRoot);
        if (vi >= 0 && volumeBox_->currentIndex() != vi) {
            QSignalBlocker block(volumeBox_);
            volumeBox_->setCurrentIndex(vi);
        }
        shown_.volumeCurrent = true;
    }
    if (folderTree_->isHidden() == browser_.folderBoxVisible) {
        if (browser_.folderBoxVisible) {
            folderTree_->showFolder(browser_.folderBoxPath);
            folderTree_->raise();
        }
        folderTree_->setVisible(browser_.folderBoxVisible);
    }
}

void MainWindow::popUpMenu() {
    menu_->popup(QCursor::pos());
}

void MainWindow::closeOrHide(int index) {
    if (index == 0) {
        if (handlers_.closeRequested) handlers_.closeRequested();
    } else if (handlers_.trayReachable && handlers_.trayReachable()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::focusList() {
    if (songList_->isVisible() && songList_->isEnabled()) songList_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::bringBack() {
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    focusList();
}

void MainWindow::hideFolderBox() {
    if (!browser_.folderBoxVisible) return;
    browser_.pointerOverList();
    renderFolderBox();
}

void MainWindow::transportPressed(int index) {
    player_.hold(static_cast<player::TransportButton>(index));
    repaintLamp(index);
}

void MainWindow::transportReleased(int index) {
    player_.release(static_cast<player::TransportButton>(index));
    repaintLamp(index);
}

// At once, not at the next render: the press shows while the button is held.
void MainWindow::repaintLamp(int index) {
    if (index < 0 || index > 3) return;  // refresh and options have no lamp
    view_.update(player_.state(), list_);
    transportLamp(index)->setColour(
        view_.transportLamps[static_cast<player::TransportButton>(index)]);
    transportLamp(index)->repaint();
}

void MainWindow::timeDisplayPressed(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        player_.toggleElapsed();
    else if (button == Qt::RightButton)
        cycleTimeColour(state_);
    render();
}

// Only the rectangles asked for: a control that changed repaints the skin under itself alone.
void MainWindow::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // The skin's own area only: a panel docked in the frame widens the window beside it.
    const QRect client(0, 0, layout::kClientWidth, layout::kClientHeight);
    for (const QRect& r : e->region()) {
        const QRect area = r & client;
        if (area.isEmpty()) continue;
        p.fillRect(area, Qt::black);
        p.drawImage(area.topLeft(), skin_, area);
    }
    if (!painted_) {
        painted_ = true;
        if (handlers_.firstPainted) QTimer::singleShot(0, this, handlers_.firstPainted);
    }
}

void MainWindow::dragPress(QMouseEvent* e) {
    drag_.press(e->globalPosition().toPoint(), pos(), [this] {
        QWindow* w = windowHandle();
        return w && (drag_.systemMove ? drag_.systemMove(*w) : w->startSystemMove());
    });
}

void MainWindow::dragMove(QMouseEvent* e) {
    if (auto to = drag_.move(e->globalPosition().toPoint())) move(*to);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    // A key a control ignored travels on to here; the filter has handled it already.
    QWidget* focus = focusWidget();
    if ((!focus || focus == this) && handlers_.keyPressed)
        handlers_.keyPressed(e->key(), e->modifiers());
    QWidget::keyPressEvent(e);
}

void MainWindow::mousePressEvent(QMouseEvent* e) {
    dragPress(e);
}

void MainWindow::mouseMoveEvent(QMouseEvent* e) {
    dragMove(e);
    hideFolderBox();
}

void MainWindow::mouseReleaseEvent(QMouseEvent*) {
    drag_.release();
}

void MainWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (handlers_.activated) handlers_.activated();
        render();
    } else if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        // A restore brings the window back even after "_" hid it.
        if (shownOnce_ && !isVisible()) show();
    }
    QWidget::changeEvent(e);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    // A resize (as a restore from the task bar brings) makes the window visible again.
    if (shownOnce_ && !isVisible()) show();
    QWidget::resizeEvent(e);
}

void MainWindow::showEvent(QShowEvent* e) {
    shownOnce_ = true;
    QWidget::showEvent(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (closeAllowed_) {
        e->accept();
        return;
    }
    // The window manager's close is the program's close request; the shutdown ends the window.
    e->ignore();
    if (handlers_.closeRequested) handlers_.closeRequested();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    const QMimeData* data = e->mimeData();
    if (data && data->hasUrls() && handlers_.canDrop && handlers_.canDrop(data->urls()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e) {
    // Whatever the pointer is over, the window as a whole takes the drop.
    e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    const QMimeData* data = e->mimeData();
    if (!data || !data->hasUrls() || !handlers_.canDrop || !handlers_.canDrop(data->urls())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    if (handlers_.dropped) handlers_.dropped(data->urls());
    render();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (handlers_.keyPressed) handlers_.keyPressed(k->key(), k->modifiers());
            if (watched == songList_ && !k->text().isEmpty()) {
                const int code = k->text().at(0).unicode();
                player_.listKeyPressed(code);
                render();
                if (code == ' ') return true;  // space plays, it does not select
            }
            break;
        }
        case QEvent::FocusIn:
            if (watched == volumeBox_) {
                browser_.volumeBoxFocused();
                render();
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (watched == caption_) {
                dragPress(m);
                return true;
            }
            if (watched == songList_->viewport() && m->button() == Qt::RightButton) {
                popUpMenu();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (watched == caption_) {
                dragMove(m);  // the title does not hide the folder box
                return true;
            }
            if (watched == songList_->viewport()) hideFolderBox();
            break;
        }
        case QEvent::MouseButtonRelease:
            if (watched == caption_) {
                drag_.release();
                return true;
            }
            if (watched == folderTree_->viewport()) {
                browser_.folderBoxReleased();
                focusList();
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, e);
}

void MainWindow::setStatus(const QString& text) {
    if (!status_) {
        // Over the caption between the transport and the list (pixels of the 574 x 445 skin).
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setGeometry(150, 74, 330, 14);
        status_->setAlignment(Qt::AlignCenter);
        status_->setStyleSheet(
            QStringLiteral("QLabel { color: rgb(255,176,64); background: rgb(16,16,20); }"));
        QFont f = status_->font();
        f.setPixelSize(10);
        status_->setFont(f);
    }
    status_->setText(text);
    status_->setToolTip(text);
    status_->setVisible(!text.isEmpty());
}

}  // namespace shell
