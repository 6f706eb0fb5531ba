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

MainWindow::MainWindow(player::Player& player, library::FileList& list,
                       library::FolderBrowser& browser, MainFormState& state)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      player_(player),
      list_(list),
      browser_(browser),
      state_(state),
      skin_(builtInSkin()) {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Blendwave"));
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setMouseTracking(true);
    setAcceptDrops(true);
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
    showText(label11_, shown_.label11, state_.Label11Caption);
    showText(label9_, shown_.label9, v.title);
    showText(label2_, shown_.label2, v.selectCount);
    showText(label3_, shown_.label3, v.listCount);
    showText(label4_, shown_.label4, v.playtime);
    showEnabled(label4_, v.playtimeEnabled);
    if (!(v.time.constData() == shown_.label1.constData() &&
          v.time.size() == shown_.label1.size())) {
        shown_.label1 = v.time;
        label1_->showText(v.time);
    }
    // A palette set anew costs a resolve and a repaint check on every tick: only on a change.
    if (state_.Label1Colour != shown_.label1Colour) {
        const QColor timeColour = layout::toQColor(state_.Label1Colour);
        if (label1_->palette().color(QPalette::WindowText) != timeColour) {
            QPalette tp = label1_->palette();
            tp.setColor(QPalette::WindowText, timeColour);
            label1_->setPalette(tp);
        }
        shown_.label1Colour = state_.Label1Colour;
    }

    for (std::size_t i = 0; i < 4; ++i) {
        label10_[i]->setColour(v.transportLamps.values[i]);
        label6_[i]->setColour(v.modeLamps.values[i]);
    }
    for (std::size_t i = 0; i < 6; ++i) showEnabled(label8_[i], v.hitAreaEnabled.values[i]);

    const player::Slider& s = pl.positionSlider;
    if (!hScroll1_->isSliderDown()) {
        auto clamp = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int min = clamp(s.min), max = clamp(std::max(s.min, s.max));
        const int page = clamp(s.largeChange), step = clamp(s.smallChange), value = clamp(s.value);
        // The scroll bar bounds the value to its range, so a value outside it is set every time,
        // as before; the usual tick, with the same range and value, leaves the bar alone.
        if (hScroll1_->minimum() != min || hScroll1_->maximum() != max ||
            hScroll1_->pageStep() != page || hScroll1_->singleStep() != step ||
            hScroll1_->value() != value) {
            QSignalBlocker block(hScroll1_);
            hScroll1_->setRange(min, max);
            hScroll1_->setPageStep(page);
            hScroll1_->setSingleStep(step);
            hScroll1_->setValue(value);
        }
    }
    showEnabled(hScroll1_, s.enabled);
    if (list1_->isHidden() == list_.visible) list1_->setVisible(list_.visible);
    showEnabled(list1_, list_.enabled);
    renderFolderBox();
}

void MainWindow::renderFolderBox() {
    // The volume is looked up in the list only when it is another string than last time, or
    // the box has shown another entry since (the user picked one).
    const bool sameDrive = browser_.Drive1.constData() == shown_.drive1.constData() &&
                           browser_.Drive1.size() == shown_.drive1.size();
    if (!sameDrive || !shown_.drive1Current) {
        shown_.drive1 = browser_.Drive1;
        const int vi = volumes_.indexOf(browser_.Drive1);
        if (vi >= 0 && drive1_->currentIndex() != vi) {
            QSignalBlocker block(drive1_);
            drive1_->setCurrentIndex(vi);
        }
        shown_.drive1Current = true;
    }
    if (dir1_->isHidden() == browser_.Dir1Visible) {
        if (browser_.Dir1Visible) {
            dir1_->showFolder(browser_.Dir1Path);
            dir1_->raise();
        }
        dir1_->setVisible(browser_.Dir1Visible);
    }
}

void MainWindow::Command7_Click() {
    menu_->popup(QCursor::pos());
}

void MainWindow::Label5_Click(int index) {
    if (index == 0) {
        if (handlers_.closeRequested) handlers_.closeRequested();
    } else if (handlers_.trayReachable && handlers_.trayReachable()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::focusList() {
    if (list1_->isVisible() && list1_->isEnabled()) list1_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::bringBack() {
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    focusList();
}

void MainWindow::hideFolderBox() {
    if (!browser_.Dir1Visible) return;
    browser_.List1_MouseMove();
    renderFolderBox();
}

void MainWindow::Label8_MouseDown(int index) {
    player_.hold(static_cast<player::TransportButton>(index));
    repaintLamp(index);
}

void MainWindow::Label8_MouseUp(int index) {
    player_.release(static_cast<player::TransportButton>(index));
    repaintLamp(index);
}

// At once, not at the next render: the press shows while the button is held.
void MainWindow::repaintLamp(int index) {
    if (index < 0 || index > 3) return;  // refresh and options have no lamp
    view_.update(player_.state(), list_);
    label10(index)->setColour(view_.transportLamps[static_cast<player::TransportButton>(index)]);
    label10(index)->repaint();
}

void MainWindow::Label1_MouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        player_.toggleElapsed();
    else if (button == Qt::RightButton)
        cycleTimeColour(state_);
    render();
}

// Only the rectangles asked for: a control that changed repaints the skin under itself alone.
void MainWindow::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    for (const QRect& r : e->region()) {
        p.fillRect(r, Qt::black);
        p.drawImage(r.topLeft(), skin_, r);
    }
    if (!painted_) {
        painted_ = true;
        if (handlers_.firstPainted) QTimer::singleShot(0, this, handlers_.firstPainted);
    }
}

void MainWindow::dragPress(QMouseEvent* e) {
    drag_.press(e->globalPosition().toPoint(), pos());
}

void MainWindow::dragMove(QMouseEvent* e) {
    if (auto to = drag_.move(e->globalPosition().toPoint())) move(*to);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    // A key a control ignored travels on to here; the filter has handled it already.
    QWidget* focus = focusWidget();
    if ((!focus || focus == this) && handlers_.Form_KeyDown)
        handlers_.Form_KeyDown(e->key(), e->modifiers());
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
        if (handlers_.Form_Activate) handlers_.Form_Activate();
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
            if (handlers_.Form_KeyDown) handlers_.Form_KeyDown(k->key(), k->modifiers());
            if (watched == list1_ && !k->text().isEmpty()) {
                const int code = k->text().at(0).unicode();
                player_.listKeyPressed(code);
                render();
                if (code == ' ') return true;  // space plays, it does not select
            }
            break;
        }
        case QEvent::FocusIn:
            if (watched == drive1_) {
                browser_.Drive1_GotFocus();
                render();
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (watched == label11_) {
                dragPress(m);
                return true;
            }
            if (watched == list1_->viewport() && m->button() == Qt::RightButton) {
                Command7_Click();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (watched == label11_) {
                dragMove(m);  // the title does not hide the folder box
                return true;
            }
            if (watched == list1_->viewport()) hideFolderBox();
            break;
        }
        case QEvent::MouseButtonRelease:
            if (watched == label11_) {
                drag_.release();
                return true;
            }
            if (watched == dir1_->viewport()) {
                browser_.Dir1_MouseUp();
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
