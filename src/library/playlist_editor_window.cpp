/*
 * Shows a PlaylistEditor as a fixed-size window with a list, a hint, a button and a pop-up menu.
 * User events go to the editor, its changed() signal comes back to refresh(), and refresh() brings
 * the title, the list and the window's visibility in line with the editor's state. Two flags steer
 * this loop: refreshing_ blocks nested refreshes and the selection reports they could cause, and
 * batching_ holds refreshes back while edit() shows and activates the editor.
 */
#include "library/playlist_editor_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <functional>

namespace library {

namespace {

constexpr int kListWidth = 417;
constexpr int kListHeight = 238;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 97;
constexpr int kButtonHeight = 25;

// A list box that reports a selection moved by the keyboard (the mouse reports itself through
// itemClicked).
class KeyReportingList : public QListWidget {
  public:
    using QListWidget::QListWidget;
    std::function<void(int)> keySelected;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int before = currentRow();
        // The base class moves the current row, so the comparison has to follow it. A key that
        // leaves the row alone reports nothing, and row changes made by refresh() do not pass
        // through here.
        QListWidget::keyPressEvent(e);
        if (currentRow() != before && currentRow() >= 0 && keySelected) keySelected(currentRow());
    }
};

}  // namespace

PlaylistEditorWindow::PlaylistEditorWindow(const FileList& list, platform::Dialogs& dialogs,
                                           PlaylistEditorHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), editor_(list, dialogs, std::move(host)) {
    setObjectName(QStringLiteral("form_4"));
    setFixedSize(kListWidth, kListHeight + 2 * kMargin + kButtonHeight);

    auto* l = new KeyReportingList(this);
    l->setObjectName(QStringLiteral("List1"));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setGeometry(0, 0, kListWidth, kListHeight);
    l->keySelected = [this](int row) { onUserSelected(row); };
    // list1_ is read when a click arrives, after the assignment below.
    connect(l, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onUserSelected(list1_->row(item)); });
    list1_ = l;

    label1_ = new QLabel(QStringLiteral("Click on a file to add the file(s)"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    QFont bold = label1_->font();
    bold.setBold(true);
    label1_->setFont(bold);
    // The width is 417 - 97 - 24 = 296: the label spans 8 to 304 and the button starts at 312, one
    // margin further.
    label1_->setGeometry(kMargin, kListHeight + kMargin, kListWidth - kButtonWidth - 3 * kMargin,
                         kButtonHeight);

    command1_ = new QPushButton(QStringLiteral("Next M3U"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(kListWidth - kButtonWidth - kMargin, kListHeight + kMargin, kButtonWidth,
                           kButtonHeight);
    connect(command1_, &QPushButton::clicked, this, [this] { editor_.Command1_Click(); });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menu"));
    auto add = [this](const char* name, const QString& caption, void (PlaylistEditor::*handler)()) {
        QAction* a = menu_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // The handler is captured by value, since the helper's parameter is gone when the action
        // fires.
        connect(a, &QAction::triggered, this, [this, handler] { (editor_.*handler)(); });
    };
    add("mnuBefore", QStringLiteral("Add files before this file"),
        &PlaylistEditor::mnuBefore_Click);
    add("mnuAfter", QStringLiteral("Add files after this file"), &PlaylistEditor::mnuAfter_Click);
    add("mnuReplace", QStringLiteral("Replace file"), &PlaylistEditor::mnuReplace_Click);
    add("mnuRemove", QStringLiteral("Remove from list"), &PlaylistEditor::mnuRemove_Click);

    connect(&editor_, &PlaylistEditor::changed, this, &PlaylistEditorWindow::refresh);
    refresh();
}

void PlaylistEditorWindow::edit(const QString& playlistFile) {
    // Stays outside the batch: a throw after batching_ was set would leave it set and block later
    // refreshes.
    editor_.setPlaylistfile(playlistFile);
    // Shown and activated in one go, so an editor that closes at once never appears.
    batching_ = true;
    editor_.show();
    editor_.Form_Activate();
    batching_ = false;
    refresh();
}

void PlaylistEditorWindow::onUserSelected(int row) {
    if (refreshing_) return;
    // popup() returns at once; the chosen action arrives later through its triggered signal and
    // works on the ListIndex stored here.
    if (editor_.List1_Click(row)) menu_->popup(QCursor::pos());
}

void PlaylistEditorWindow::refresh() {
    if (batching_ || refreshing_) return;
    refreshing_ = true;
    setWindowTitle(editor_.Caption);
    QStringList shown;
    for (int i = 0; i < list1_->count(); ++i) shown << list1_->item(i)->text();
    // Refilling only on a difference avoids rebuilding the list on each signal. clear() also drops
    // the current row, so the row is set after the entries.
    if (shown != editor_.PlaylistEntries) {
        list1_->clear();
        list1_->addItems(editor_.PlaylistEntries);
    }
    if (list1_->currentRow() != editor_.ListIndex) {
        list1_->setCurrentRow(editor_.ListIndex);
        if (editor_.ListIndex < 0) list1_->clearSelection();
    }
    if (editor_.Visible && !isVisible()) {
        show();
        raise();
        activateWindow();
    } else if (!editor_.Visible && isVisible()) {
        menu_->hide();
        hide();
    }
    refreshing_ = false;
}

void PlaylistEditorWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange comes when activation is lost as well as gained, hence isActiveWindow().
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && editor_.Visible)
        editor_.Form_Activate();
}

void PlaylistEditorWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Clears Visible and emits changed(), so refresh() hides the window before the main window is
    // shown again.
    editor_.Form_Unload();
}

}  // namespace library
