/*
 * Draws a PlaylistEditor and passes user events to it, keeping no playlist data of its own beyond
 * the list's items. Events go one way, from list, menu, button and window into editor_; its
 * changed signal comes back to refresh, which brings the widgets in line with the editor's fields.
 * Two flags steer this: refreshing_ stops refresh from re-entering itself, and batching_ holds it
 * back while edit moves the editor through several states.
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
    // The base class moves the row first, so comparing it before and after reports just real
    // moves; Down on the last entry reports nothing.
    void keyPressEvent(QKeyEvent* e) override {
        const int before = currentRow();
        QListWidget::keyPressEvent(e);
        if (currentRow() != before && currentRow() >= 0 && keySelected) keySelected(currentRow());
    }
};

}  // namespace

PlaylistEditorWindow::PlaylistEditorWindow(const FileList& list, platform::Dialogs& dialogs,
                                           PlaylistEditorHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), editor_(list, dialogs, std::move(host)) {
    setObjectName(QStringLiteral("playlistEditor"));
    // The height is 238 for the list, two margins of 8 and 25 for the button row, 279 in all.
    setFixedSize(kListWidth, kListHeight + 2 * kMargin + kButtonHeight);

    auto* l = new KeyReportingList(this);
    l->setObjectName(QStringLiteral("entryList"));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setGeometry(0, 0, kListWidth, kListHeight);
    l->keySelected = [this](int row) { onUserSelected(row); };
    connect(l, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { onUserSelected(entryList_->row(item)); });
    entryList_ = l;

    hintLabel_ = new QLabel(QStringLiteral("Click on a file to add the file(s)"), this);
    hintLabel_->setObjectName(QStringLiteral("hintLabel"));
    QFont bold = hintLabel_->font();
    bold.setBold(true);
    hintLabel_->setFont(bold);
    // The width of 417 - 97 - 24 = 296 ends the label at 304, one margin before the button at 312.
    hintLabel_->setGeometry(kMargin, kListHeight + kMargin, kListWidth - kButtonWidth - 3 * kMargin,
                            kButtonHeight);

    nextButton_ = new QPushButton(QStringLiteral("Next M3U"), this);
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    nextButton_->setGeometry(kListWidth - kButtonWidth - kMargin, kListHeight + kMargin,
                             kButtonWidth, kButtonHeight);
    connect(nextButton_, &QPushButton::clicked, this, [this] { editor_.nextPlaylist(); });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menu"));
    // The inner lambda copies the member pointer, so the menu actions keep working after the
    // constructor returns. Handlers must take no arguments, which is why insertBefore and
    // insertAfter are passed and not insertSelection.
    auto add = [this](const char* name, const QString& caption, void (PlaylistEditor::*handler)()) {
        QAction* a = menu_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (editor_.*handler)(); });
    };
    add("insertBefore", QStringLiteral("Add files before this file"),
        &PlaylistEditor::insertBefore);
    add("insertAfter", QStringLiteral("Add files after this file"), &PlaylistEditor::insertAfter);
    add("replaceEntry", QStringLiteral("Replace file"), &PlaylistEditor::replaceEntry);
    add("removeEntry", QStringLiteral("Remove from list"), &PlaylistEditor::removeEntry);

    connect(&editor_, &PlaylistEditor::changed, this, &PlaylistEditorWindow::refresh);
    refresh();
}

void PlaylistEditorWindow::edit(const QString& playlistFile) {
    // Runs before batching_ is set: if it throws, refresh is not left switched off and the main
    // window has not been hidden.
    editor_.setPlaylistFile(playlistFile);
    // Shown and activated in one go, so an editor that closes at once never appears.
    batching_ = true;
    editor_.show();
    editor_.activate();
    batching_ = false;
    // Applies just the final state, since the signals sent during the batch were ignored.
    refresh();
}

void PlaylistEditorWindow::onUserSelected(int row) {
    if (refreshing_) return;
    // entryClicked has already refreshed the window when the menu opens. popup returns at once,
    // and the chosen action arrives later through its triggered signal.
    if (editor_.entryClicked(row)) menu_->popup(QCursor::pos());
}

void PlaylistEditorWindow::refresh() {
    if (batching_ || refreshing_) return;
    refreshing_ = true;
    setWindowTitle(editor_.caption);
    QStringList shown;
    for (int i = 0; i < entryList_->count(); ++i) shown << entryList_->item(i)->text();
    // The items are rebuilt just when the texts differ. A click changes only the index, so the
    // clicked item survives its own signal and the list keeps its scroll position.
    if (shown != editor_.playlistEntries) {
        entryList_->clear();
        entryList_->addItems(editor_.playlistEntries);
    }
    if (entryList_->currentRow() != editor_.listIndex) {
        entryList_->setCurrentRow(editor_.listIndex);
        // Having no current row does not by itself guarantee that no entry is highlighted, so the
        // selection is cleared too.
        if (editor_.listIndex < 0) entryList_->clearSelection();
    }
    if (editor_.visible && !isVisible()) {
        show();
        raise();
        activateWindow();
    } else if (!editor_.visible && isVisible()) {
        // The menu is a window of its own and is closed along with the editor.
        menu_->hide();
        hide();
    }
    refreshing_ = false;
}

void PlaylistEditorWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // This event comes on losing activation as well as on gaining it, hence the check for the
    // active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && editor_.visible)
        editor_.activate();
}

void PlaylistEditorWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The editor's signal makes refresh hide the window, and its host call shows the main window
    // again; an editor already closed does nothing.
    editor_.close();
}

}  // namespace library
