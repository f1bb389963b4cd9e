/*
 * Runs the modal dialog in which a destination is split into a fixed folder and a name template.
 * EditFileDestParts drives one round: Prepare loads the texts and picks the mode, WaitForFirstScan
 * gives the folder scan time to finish, and exec leads to showEvent, which fills the tree. An
 * empty FRootFolder means the fixed part comes from the tree through NodeChosen; otherwise it
 * comes from EditPath. Text changes reach the preview strip through RefreshSample. The dialog
 * object is reused between rounds, so Prepare must run before each exec, and a caller reads
 * GetFixed and GetDynamic before the next round overwrites them.
 */
#include "dialogs/files/EditFileDest.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "dialogs/DialogServices.h"
#include "dialogs/files/FilenameFormatPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Handed out by reference so that SetDestinationTreeSource overwrites the same object BuildTree
// and WaitForFirstScan read. Until then its functions are empty, and calling an empty
// std::function throws, hence the tests before use.
TDestinationTreeSource& TreeSource() {
    static TDestinationTreeSource source;
    return source;
}

int& WaitLimitMs() {
    static int ms = 60000;
    return ms;
}

// Fixed parts compare as paths: exactly, "\" read as "/", without a trailing delimiter.
QString ComparablePath(const QString& path) {
    return ExcludeTrailingPathDelimiter(StoredPathToOsPath(path));
}

// Copies the subtree below "from", not "from" itself, so the children of the watch-folder node
// become the top level of the dialog's tree. The dialog works on its own items and leaves those of
// the album tree alone.
void CopyChildren(const QStandardItem& from, QStandardItem& to) {
    for (int row = 0; row < from.rowCount(); ++row) {
        const QStandardItem* child = from.child(row);
        // QStandardItem::child returns null for a position that holds no item.
        if (!child) {
            continue;
        }
        auto* copy = new QStandardItem(child->icon(), child->text());
        copy->setEditable(false);
        copy->setData(child->data(Qt::UserRole), Qt::UserRole);
        // appendRow gives ownership of the copy to "to", so clearing the model later frees the
        // whole subtree.
        to.appendRow(copy);
        CopyChildren(*child, *copy);
    }
}

// Waits, keeping the program responsive, while the first scan is really on its way; a scan
// that never comes (no folder to scan, a stopped worker) never holds the editor up.
void WaitForFirstScan() {
    TDestinationTreeSource& source = TreeSource();
    if (source.CheckForFirstScan) {
        // Must come before the pending test: a scan started by this call is then already seen as
        // pending by the loop below.
        source.CheckForFirstScan();
    }
    if (!source.FirstScanPending) {
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // Ends when the scan is over or the limit is reached, 60000 ms unless changed. Each pass
    // handles events for up to 50 ms, so the limit can be overrun by about one pass.
    while (source.FirstScanPending() && waited.elapsed() < WaitLimitMs()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

} // namespace

void SetDestinationTreeSource(TDestinationTreeSource source) {
    TreeSource() = std::move(source);
}

void SetFirstScanWaitLimitMs(int ms) {
    WaitLimitMs() = ms;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<std::pair<QString, QString>>& TFormEditFileDest::TagMenu() {
    static const std::vector<std::pair<QString, QString>> tags = {
        {"Date", "<Date fmt=(yyyy)>"},
        {"Filedate", "<Filedate fmt=(yyyymmdd)>"},
        {"Filesize", "<Filesize>"},
        {"File type", "<FileType>"},
        {"Sequence", "<sequence fmt=(4)>"},
        {"Rating", "<Rating>"},
        {"Album", "<Album>"},
        {"Album and sub-album", "<AlbumGrp>"},
        {"Filename", "<Filename>"},
        {"Filepath", "<Filepath>"},
        {"Height", "<Height>"},
        {"Width", "<Width>"},
        {"Caption", "<Caption>"},
        {"Camera Make", "<CameraMake>"},
        {"Camera Model", "<CameraModel>"},
        {"Comment", "<Comment>"},
        {"Author", "<Author>"},
        {"Copyright", "<Copyright>"},
    };
    return tags;
}

TFormEditFileDest::TFormEditFileDest(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("File Destination"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    grid->addWidget(new QLabel(QStringLiteral("Fixed Path"), this), 0, 0);
    auto* fixedRow = new QHBoxLayout;
    EditFixedPart = new QLineEdit(this);
    EditFixedPart->setObjectName(QStringLiteral("EditFixedPart"));
    // Typing cannot change the fixed part; in tree mode it comes from Prepare or from a node
    // chosen in the tree. The event filter is needed because QLineEdit has no clicked signal, and
    // a press in the box should open the tree just as the button does.
    EditFixedPart->setReadOnly(true);
    EditFixedPart->installEventFilter(this);
    ButtonFixedPart = new QToolButton(this);
    ButtonFixedPart->setText(QStringLiteral("..."));
    fixedRow->addWidget(EditFixedPart, 1);
    fixedRow->addWidget(ButtonFixedPart);
    grid->addLayout(fixedRow, 0, 1);

    PathBox = new QWidget(this);
    auto* pathRow = new QHBoxLayout(PathBox);
    pathRow->setContentsMargins(0, 0, 0, 0);
    EditPath = new QLineEdit(PathBox);
    EditPath->setObjectName(QStringLiteral("EditPath"));
    ButtonPath = new QToolButton(PathBox);
    ButtonPath->setText(QStringLiteral("..."));
    pathRow->addWidget(EditPath, 1);
    pathRow->addWidget(ButtonPath);
    grid->addWidget(PathBox, 1, 1);

    tvSelectPath = new QTreeView(this);
    tvSelectPath->setObjectName(QStringLiteral("tvSelectPath"));
    tvSelectPath->header()->hide();
    tvSelectPath->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTreeModel = new QStandardItemModel(this);
    tvSelectPath->setModel(FTreeModel);
    tvSelectPath->setMinimumHeight(160);
    grid->addWidget(tvSelectPath, 2, 1);

    grid->addWidget(new QLabel(QStringLiteral("Dynamic Path"), this), 3, 0);
    auto* dynamicRow = new QHBoxLayout;
    EditDynamic = new QLineEdit(this);
    EditDynamic->setObjectName(QStringLiteral("EditDynamic"));
    ButtonAddTag = new QToolButton(this);
    ButtonAddTag->setText(QStringLiteral("Add Tag"));
    ButtonAddTag->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(ButtonAddTag);
    for (const auto& [caption, tag] : TagMenu()) {
        // A plain copy for the lambda to capture, as C++17 does not allow a structured binding to
        // be captured.
        const QString text = tag;
        menu->addAction(caption, this, [this, text] { AppendTag(text); });
    }
    ButtonAddTag->setMenu(menu);
    dynamicRow->addWidget(EditDynamic, 1);
    dynamicRow->addWidget(ButtonAddTag);
    grid->addLayout(dynamicRow, 3, 1);

    layout->addWidget(new QLabel(QStringLiteral("Sample Filename"), this));
    PanelPreview = new QWidget(this);
    PanelPreview->setMinimumSize(420, 56);
    layout->addWidget(PanelPreview);
    Preview = CreateFilenameFormatPreview(PanelPreview, true);
    // The factory makes the strip clickable, and a click there opens this same shared editor.
    // Inside the editor that would start a second exec on the dialog already running, so it is
    // switched off.
    Preview->SetClickable(false);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelRow(*layout, ok, cancel);
    // OK goes through BtnOkClick and not straight to accept, so that a refused template keeps the
    // dialog open.
    connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(ButtonFixedPart, &QToolButton::clicked, this, [this] { TreeOpen() ? CloseTree() : OpenTree(); });
    connect(ButtonPath, &QToolButton::clicked, this, [this] { BrowsePath(); });
    connect(tvSelectPath, &QTreeView::clicked, this, [this](const QModelIndex& index) { NodeChosen(index); });
    // Connected after Preview exists, because RefreshSample uses it without a null test.
    connect(EditFixedPart, &QLineEdit::textChanged, this, [this] { RefreshSample(); });
    connect(EditDynamic, &QLineEdit::textChanged, this, [this] { RefreshSample(); });
    connect(EditPath, &QLineEdit::textChanged, this, [this] {
        // showEvent writes the root folder into EditPath and refreshes once at its end, so changes
        // made by the setup itself are skipped here.
        if (!FInitialising) {
            try {
                RefreshSample();
            } catch (const std::exception& e) {
                AddToLog(QStringLiteral("FormEditFileDest.EditPathChange: ") + e.what());
            }
        }
    });
}

// Loads one round into the reused dialog. A non-empty rootFolder selects folder mode, with
// EditPath shown; an empty one selects tree mode, with EditFixedPart and its button shown.
void TFormEditFileDest::Prepare(const QString& fixedPart, const QString& dynamicPart,
                                const QString& rootFolder) {
    FInitialising = true;
    // Set before the text boxes are filled: their change handlers can call RefreshSample, and
    // GetFixed chooses the box to read by this field.
    FRootFolder = rootFolder;
    FGivenFixed = fixedPart;
    const bool folderMode = !rootFolder.isEmpty();
    PathBox->setVisible(folderMode);
    EditFixedPart->setVisible(!folderMode);
    ButtonFixedPart->setVisible(!folderMode);
    (folderMode ? EditPath : EditFixedPart)->setText(StoredPathToOsPath(fixedPart));
    // An empty template starts as "<FileName>", the same text the preview strip shows for an empty
    // one.
    EditDynamic->setText(dynamicPart.isEmpty() ? QStringLiteral("<FileName>") : dynamicPart);
    Preview->SetFixedPart(fixedPart);
    Preview->SetDynamicPart(EditDynamic->text());
    FInitialising = false;
}

bool TFormEditFileDest::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditFixedPart && event->type() == QEvent::MouseButtonPress) {
        TreeOpen() ? CloseTree() : OpenTree();
    }
    // The press is only observed; it still goes on to the edit box.
    return QDialog::eventFilter(watched, event);
}

// Finishes the setup when the dialog appears. The tree is copied here and not in Prepare, so it
// includes what the scan added during the wait between the two.
void TFormEditFileDest::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FInitialising = true;
    if (!FRootFolder.isEmpty()) {
        // In folder mode the box starts at the root folder, replacing the fixed part that Prepare
        // put there.
        EditPath->setText(StoredPathToOsPath(FRootFolder));
    } else {
        BuildTree();
    }
    tvSelectPath->hide();
    // Taken after BuildTree, since clearing the model invalidates the index remembered from the
    // previous round.
    FSelectedAtOpen = tvSelectPath->currentIndex();
    FInitialising = false;
    RefreshSample();
}

// Climbs from the node to the top level, putting each text in front. A delimiter at the end of a
// level is dropped before one is added, so "/pics/" with the child "2007" gives "/pics/2007/"
// without a doubled "/".
QString TFormEditFileDest::NodePath(const QStandardItem* item) {
    QStringList parts;
    for (const QStandardItem* i = item; i; i = i->parent()) {
        parts.prepend(ExcludeTrailingPathDelimiter(i->text()));
    }
    QString path;
    for (const QString& part : parts) {
        path += part + '/';
    }
    return path;
}

// Refills the tree from the album view and selects the node that matches the current fixed part.
// Without a source or a node the tree stays empty.
void TFormEditFileDest::BuildTree() {
    CvGuard("FormEditFileDest.BuildTree: ", [&] {
        FTreeModel->clear();
        const QStandardItem* node = TreeSource().WatchDirNode ? TreeSource().WatchDirNode() : nullptr;
        if (!node) {
            return;
        }
        CopyChildren(*node, *FTreeModel->invisibleRootItem());
        // A single top folder is opened at once, as there is nothing to choose between at that
        // level.
        if (FTreeModel->rowCount() == 1) {
            tvSelectPath->expand(FTreeModel->index(0, 0));
        }
        const QString wanted = ComparablePath(EditFixedPart->text());
        // Depth-first search that tests a node before its children and stops at the first match.
        // It is held in a std::function because a lambda cannot call itself by name.
        std::function<QStandardItem*(QStandardItem*)> find = [&](QStandardItem* parent) -> QStandardItem* {
            for (int row = 0; row < parent->rowCount(); ++row) {
                QStandardItem* child = parent->child(row);
                // NodePath ends in "/", while the text in the box may not, so both sides go
                // through ComparablePath.
                if (ComparablePath(NodePath(child)) == wanted) {
                    return child;
                }
                if (QStandardItem* below = find(child)) {
                    return below;
                }
            }
            return nullptr;
        };
        if (QStandardItem* match = find(FTreeModel->invisibleRootItem())) {
            // Selecting from code does not emit clicked, so NodeChosen does not run and the fixed
            // part keeps its text. With no match nothing is selected, and a click on any node
            // counts as a new choice.
            tvSelectPath->setCurrentIndex(match->index());
            tvSelectPath->scrollTo(match->index());
        }
    });
}

bool TFormEditFileDest::TreeOpen() const {
    // isVisible also needs visible parents, so this is false while the dialog itself is hidden,
    // even if the tree was left open.
    return tvSelectPath->isVisible();
}

void TFormEditFileDest::OpenTree() {
    // In folder mode the fixed part does not come from the tree, so it stays shut there, as it
    // does during setup.
    if (!FRootFolder.isEmpty() || FInitialising) {
        return;
    }
    // Remembers the selection at this moment so that NodeChosen can tell a new choice from a click
    // on the same node.
    FSelectedAtOpen = tvSelectPath->currentIndex();
    tvSelectPath->show();
    tvSelectPath->setFocus();
}

void TFormEditFileDest::CloseTree() {
    tvSelectPath->hide();
}

void TFormEditFileDest::NodeChosen(const QModelIndex& index) {
    // Clicking the node that was already selected when the tree opened changes nothing and leaves
    // the tree open.
    if (!index.isValid() || index == FSelectedAtOpen) {
        return;
    }
    // setText also refreshes the sample, through the textChanged connection.
    EditFixedPart->setText(NodePath(FTreeModel->itemFromIndex(index)));
    CloseTree();
}

void TFormEditFileDest::BrowsePath() {
    // The folder dialog starts at the text in the box, or at the root folder once the box has been
    // emptied. Cancelling returns an empty string, and the box then keeps its text.
    const QString start = EditPath->text().isEmpty() ? FRootFolder : EditPath->text();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Folder"), start);
    if (!folder.isEmpty()) {
        EditPath->setText(folder);
    }
}

void TFormEditFileDest::AppendTag(const QString& tag) {
    // Tags are added at the end, wherever the cursor is.
    EditDynamic->setText(EditDynamic->text() + tag);
}

void TFormEditFileDest::RefreshSample() {
    CvGuard("FormEditFileDest.RefreshSample: ", [&] {
        Preview->SetFixedPart(GetFixed());
        Preview->SetDynamicPart(GetDynamic());
    });
}

void TFormEditFileDest::BtnOkClick() {
    // Templates are shared settings that keep "\" between levels; a typed "/" means the same.
    // A level that is empty, "." or ".." would leave the destination, so it is refused.
    const QString dynamic = GetDynamic();
    const QStringList levels = dynamic.split('\\');
    const bool bad = std::any_of(levels.begin(), levels.end(), [&](const QString& level) {
        // An empty level counts only when there are several: "" passes as one level, while "2007/"
        // splits into "2007" and "" and is refused, as is "2007/../x" for its middle level.
        return (levels.size() > 1 && level.isEmpty()) || level == QLatin1String(".") ||
               level == QLatin1String("..") || level.contains(QChar(0));
    });
    if (bad) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                     QStringLiteral("The dynamic filename part contains invalid characters."),
                                     true, false);
        // Returning without accept leaves the dialog open with the text as typed, ready to be
        // corrected.
        return;
    }
    accept();
}

// A path picked in the tree ends in "/", as NodePath builds it, while one typed or taken from the
// folder dialog need not, so callers must cope with both.
QString TFormEditFileDest::GetFixed() const {
    return FRootFolder.isEmpty() ? EditFixedPart->text() : EditPath->text();
}

QString TFormEditFileDest::GetDynamic() const {
    // replace works on this copy; the box keeps the "/" the user typed.
    QString text = EditDynamic->text();
    return text.replace('/', '\\');
}

TFormEditFileDest* FormEditFileDest() {
    static QPointer<TFormEditFileDest> form;
    // The QPointer turns null when the form is destroyed, so a call after that makes a new form
    // instead of using a dangling pointer. The form has no parent, which is why its deletion is
    // tied to the end of the application.
    if (!form) {
        form = new TFormEditFileDest;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
    }
    return form;
}

bool EditFileDestParts(const QString& fixedPart, const QString& dynamicPart, const QString& rootFolder) {
    return PlainGuard("EditFileDestParts: ", [&] {
        TFormEditFileDest* form = FormEditFileDest();
        form->Prepare(fixedPart, dynamicPart, rootFolder);
        // Has to come before exec: the tree is copied when the dialog is shown and is not updated
        // if the scan ends later.
        WaitForFirstScan();
        return form->exec() == QDialog::Accepted;
    });
}
