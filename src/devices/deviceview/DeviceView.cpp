/*
 * Shows scanners, cameras, drives and remote systems in a tree, and the pictures of the chosen
 * node in a grid beside it. RefreshTree brings the nodes in line with the device list, and
 * SelectionChanged then picks the index to work on, loads the device's pictures if they are not
 * loaded yet and has RefreshDisplayedPics filter and draw them. Removable and remote devices bring
 * an index of their own, while the other nodes show a part of the library's index; FIndexFile
 * points at the one in use, and the grid and thumbnail callbacks rely on it. Initialize must run
 * first, since selection changes and refreshes do nothing before it. Leaving the view or choosing
 * another device saves and releases the one shown before.
 */
#include "devices/deviceview/DeviceView.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "devices/capture/Capture.h"
#include "devices/device/DriveWatcher.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "devices/deviceview/DevThread.h"
#include "devices/deviceview/DeviceThumbBuilder.h"
#include "devices/deviceview/WorkerNameList.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/work/ThumbViewThread.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Turns the image number kept in a tree node into one of the style's standard icons. Numbers
// without a case of their own, including the 0 that a node without a number yields, get the folder
// icon.
QIcon DeviceTreeImage(int image) {
    QStyle* style = QApplication::style();
    switch (image) {
    case 23: // scanners
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case 25: // cameras
        return style->standardIcon(QStyle::SP_DriveDVDIcon);
    case 24: // remote systems and removable drives
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case 31:
    case 33:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case 32:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case 29:
    case 30:
    case 34:
    case 35:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case 36:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default:
        return style->standardIcon(QStyle::SP_DirIcon);
    }
}

// Lets the tree's nodes carry just an image number: the icon is looked up when a node is painted,
// so changing the number is enough to change the picture.
class TDeviceTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first, as it would otherwise overwrite the icon.
    // HasDecoration has to be set by hand because the base sets it only for items that hold a
    // decoration of their own, and without it no room is kept for the icon.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = DeviceTreeImage(index.data(ImageIndexRole).toInt());
    }
};

// SelectionChanged puts this text back whenever a node other than an import batch or a capture
// device is selected, and replaces it when no device is selected.
const QString kPicturesOnDevices =
    QStringLiteral("   Pictures on devices must be imported in order to modify.");

} // namespace

// Searches the frame's children at any depth, so the view is found inside nested containers too.
// The result is null while the frame holds no device view.
TFormDeviceView* DeviceViewOf(TFormMainFrm& frm) {
    return frm.findChild<TFormDeviceView*>();
}

// BuildLayout has to come before FThumbView is set, since it creates the grid that FThumbView
// points to. The callbacks set here capture this view; the ones given to FDevices outlive it
// unless the destructor takes them back.
TFormDeviceView::TFormDeviceView(TFormAlbumView& album, TImageDevices& devices, QWidget* parent)
    : TFormBaseView(parent), FAlbum(album), FDevices(devices) {
    setObjectName(QStringLiteral("FormDeviceView"));
    setWindowTitle(QStringLiteral("Devices"));
    BuildLayout();
    FormCreate();
    FThumbView = ThumbViewDevices;
    // FormShow, OpenInView and OnDisplay may all start this timer for one request. Starting it
    // again restarts the 50 ms, so a quick run of calls ends in one selection, made after the
    // showing is over.
    TimerOpenDev = new QTimer(this);
    TimerOpenDev->setSingleShot(true);
    TimerOpenDev->setInterval(50);
    connect(TimerOpenDev, &QTimer::timeout, this, [this] { TimerOpenDevTimer(); });
    TimerNeedToImport = new QTimer(this);
    TimerNeedToImport->setSingleShot(true);
    TimerNeedToImport->setInterval(50);
    connect(TimerNeedToImport, &QTimer::timeout, this, [this] { DisplayImportWizard(); });
    // A refresh filters and redraws the whole grid, tens of milliseconds of the window's thread,
    // while filing a picture takes a few: one refresh for a burst of pictures, not one each.
    TimerShowCaptured = new QTimer(this);
    TimerShowCaptured->setSingleShot(true);
    TimerShowCaptured->setInterval(50);
    connect(TimerShowCaptured, &QTimer::timeout, this, [this] { ShowCapturedPics(); });
    FDevices.OnDevicesChanged = [this](const QString& eventId, const QString& device) {
        OnWiaDevicesChanged(eventId, device);
    };
    FWatcher = new TDriveWatcher(this);
    FWatcher->Changed = [this] {
        // A drive that came or went while the view is hidden shows at its next showing.
        if (IsDeviceView()) {
            PlainGuard("", [&] { RefreshTree(); });
        }
    };
    DevThread = new TDevThread(this);
    DevThread->OnPicThumbnail = [this](const TGUID& id, const QImage& thumbnail) {
        // The picture is looked up again by its id, because the index in use may have changed
        // since the thumbnail was asked for. One that is not found is dropped and does not count
        // towards the progress.
        TPict* pict = FIndexFile ? FIndexFile->GetPictList().LocatePicById(id) : nullptr;
        if (!pict) {
            return;
        }
        pict->UpdateThumbnailBitmap(thumbnail);
        // The thumbnail's size stands in only where the record has none: a record of 0 x 0 with a
        // thumbnail of 160 x 120 becomes 160 x 120, while one of 4000 x 3000 keeps its size.
        if (pict->Data.width <= 0 || pict->Data.height <= 0) {
            pict->Data.width = thumbnail.width();
            pict->Data.height = thumbnail.height();
        }
        pict->Data.parsed_dt = NowUtc();
        OnGotIpodThumbnail(pict);
    };
    DevThread->OnFinished = [this] { PlainGuard("", [&] { OnFinishedAllIpodThumbnails(); }); };
    FBuilder = new TDeviceThumbBuilder(this);
    FBuilder->OnBuilt = [this](TPict& built) {
        // The built record is separate from the index's, so the file name ties the two together.
        // By the time a result arrives the selection may have moved to the library's pictures, and
        // OwnThumbnails then keeps it from being taken.
        TPict* pict = FIndexFile ? FIndexFile->GetPictList().LocatePicByName(built.FileName()) : nullptr;
        if (pict && OwnThumbnails()) {
            // The device's pictures are not edited while their thumbnails are made: the file's
            // values are taken as they come.
            built.Data.mod_dt = pict->Data.mod_dt;
            TakeGeneratedThumbnail(*this, *pict, built);
        }
    };
}

// The order matters: callbacks go before the objects they point to, and the workers stop before
// the grid loses its list. The grid is a child widget and is destroyed only after this body, so it
// must not keep a pointer to a list until then.
TFormDeviceView::~TFormDeviceView() {
    FDevices.OnDevicesChanged = {};
    if (FScanners) {
        // The function holds a plain pointer to the name list, so it is emptied before the list is
        // freed. The cameras below follow the same order.
        FDevices.TwainSourceNames = {};
        FScanners.reset();
    }
    if (FCameras) {
        FDevices.WiaDeviceNames = {};
        FCameras.reset();
    }
    DevThread->Stop(5000);
    FBuilder->Stop();
    // Stop only drops the queue and the results to come; a decode already running goes on, so it
    // has to be waited for before the builder is destroyed.
    FBuilder->WaitForDone();
    if (ThumbViewDevices) {
        ThumbViewDevices->SetPictList(nullptr);
    }
    TDeviceLibrary& library = DeviceLibrary();
    // Initialize filled this shared record with functions that capture the view. Emptying it keeps
    // devices from calling into the view once it is gone.
    library = {};
    // The scanner and cameras let go of their devices with the view that captured from them.
    SetCameraEventHandler({});
    FreeCaptureDevices();
}

// Builds the tree with its buttons on the left and the toolbar with the grid on the right. The
// buttons bound to shared actions do nothing until LinkActions gives them those actions, which
// needs the main frame.
void TFormDeviceView::BuildLayout() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AdvSplitterTree = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(AdvSplitterTree);

    PanelLHS = new QWidget(AdvSplitterTree);
    auto* left = new QVBoxLayout(PanelLHS);
    left->setContentsMargins(0, 0, 0, 0);
    TreeModel = new QStandardItemModel(this);
    tvDevices = new QTreeView(PanelLHS);
    tvDevices->setObjectName(QStringLiteral("tvDevices"));
    tvDevices->setModel(TreeModel);
    tvDevices->setHeaderHidden(true);
    tvDevices->setIndentation(21);
    tvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDevices->setItemDelegate(new TDeviceTreeDelegate(tvDevices));
    tvDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvDevices->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // Adding and removing nodes during a refresh can move the current index. Reacting to that
        // would load pictures for a half-updated tree, so the signal is ignored and RefreshTree
        // calls SelectionChanged itself at its end.
        if (!FInTreeRefresh) {
            PlainGuard("", [&] { SelectionChanged(); });
        }
    });
    connect(tvDevices, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = tvDevices->indexAt(pos);
        // A right click first makes the node under the pointer current, so that the actions are
        // updated for it before the menu opens. A click on empty space keeps the selection as it
        // was.
        if (index.isValid()) {
            tvDevices->setCurrentIndex(index);
        }
        if (FormMainFrm && FormMainFrm->MainActions) {
            FormMainFrm->MainActions->UpdateActions();
            if (QMenu* menu = FormMainFrm->findChild<QMenu*>(QStringLiteral("pmDevice"))) {
                menu->popup(tvDevices->viewport()->mapToGlobal(pos));
            }
        }
    });
    left->addWidget(tvDevices, 1);
    auto* treeBar = new QHBoxLayout();
    BtnSettings = new QToolButton(PanelLHS);
    BtnSettings->setObjectName(QStringLiteral("BtnSettings"));
    BtnSettings->setText(QStringLiteral("Settings"));
    BtnAddRemote = new QToolButton(PanelLHS);
    BtnAddRemote->setObjectName(QStringLiteral("BtnAddRemote"));
    BtnAddRemote->setText(QStringLiteral("Add remote device..."));
    treeBar->addWidget(BtnSettings);
    treeBar->addWidget(BtnAddRemote);
    treeBar->addStretch();
    left->addLayout(treeBar);

    auto* right = new QWidget(AdvSplitterTree);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    ToolBarDevicePics = new QWidget(right);
    ToolBarDevicePics->setObjectName(QStringLiteral("ToolBarDevicePics"));
    auto* bar = new QHBoxLayout(ToolBarDevicePics);
    bar->setContentsMargins(2, 2, 2, 2);
    BtnSyncOrCapture = new QToolButton(ToolBarDevicePics);
    BtnSyncOrCapture->setObjectName(QStringLiteral("BtnSyncOrCapture"));
    BtnImport = new QToolButton(ToolBarDevicePics);
    BtnImport->setObjectName(QStringLiteral("BtnImport"));
    BtnImport->setText(QStringLiteral("Import"));
    BtnAssignTags = new QToolButton(ToolBarDevicePics);
    BtnAssignTags->setObjectName(QStringLiteral("BtnAssignTags"));
    BtnAssignTags->setText(QStringLiteral("Assign Tags..."));
    BtnAssignTags->hide();
    connect(BtnAssignTags, &QToolButton::clicked, this,
            [this] { PlainGuard("", [&] { AssignTagsToSelected(); }); });
    LblImportInfo = new QLabel(kPicturesOnDevices, ToolBarDevicePics);
    LblImportInfo->setObjectName(QStringLiteral("LblImportInfo"));
    bar->addWidget(BtnSyncOrCapture);
    bar->addWidget(BtnImport);
    bar->addWidget(BtnAssignTags);
    bar->addWidget(LblImportInfo, 1);
    rightLayout->addWidget(ToolBarDevicePics);
    ThumbViewDevices = new TThumbView(right);
    ThumbViewDevices->setObjectName(QStringLiteral("ThumbViewDevices"));
    ThumbViewDevices->AllowMultiSelect = true;
    ThumbViewDevices->AllowDragIn = false;
    ThumbViewDevices->AllowDragOut = true;
    ThumbViewDevices->AllowReordering = false;
    ThumbViewDevices->SetAllowDragMove(false);
    rightLayout->addWidget(ThumbViewDevices, 1);
    connect(ThumbViewDevices, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) {
        TImageDev* device = GetSelectedDevice();
        if (!pict || pict->Data.deleted) {
            return;
        }
        // Pictures on a removable or remote device are fetched by the device itself, which knows
        // how to reach them. Library pictures, such as those of a batch or a capture device, take
        // the base view's way.
        if (device && (device->IsRemovable() || device->IsRemote())) {
            PlainGuard("", [&] { device->GetThumbnail(*pict); });
        } else {
            GetThumbnail(pict);
        }
    });
    connect(ThumbViewDevices, &TThumbView::OnClearFilter, this, [this] { ClearFilter(); });
    connect(ThumbViewDevices, &TThumbView::OnViewPics, this, [this] {
        DisplayFullScn(ShownPicts());
        ThumbViewDevices->setFocus();
    });
    AdvSplitterTree->addWidget(PanelLHS);
    AdvSplitterTree->addWidget(right);
    AdvSplitterTree->setSizes({220, 600});
}

// Gives the buttons the main frame's actions, so that text, state and click handling come from one
// place. An action that does not exist leaves its button as BuildLayout made it.
void TFormDeviceView::LinkActions() {
    if (!FormMainFrm || !FormMainFrm->MainActions) {
        return;
    }
    TMainActions& actions = *FormMainFrm->MainActions;
    const auto bind = [](QToolButton* button, QAction* action, const QString& caption) {
        if (!action) {
            return;
        }
        button->setDefaultAction(action);
        if (!caption.isEmpty()) {
            button->setText(caption);
            // A tool button copies its default action's text again each time the action changes,
            // for instance when it is enabled. The caption is therefore set again after each
            // change, or the action's longer text would come back.
            connect(action, &QAction::changed, button, [button, caption] { button->setText(caption); });
        }
    };
    bind(BtnSettings, actions.Action(QStringLiteral("ActionDeviceProperties")), QStringLiteral("Settings"));
    bind(BtnAddRemote, actions.Action(QStringLiteral("ActionAddRemoteDevice")), QString());
    bind(BtnSyncOrCapture, actions.Action(QStringLiteral("ActionDeviceSyncOrCapture")), QString());
    bind(BtnImport, actions.Action(QStringLiteral("ActionImport")), QString());
}

// Connects the view to the album view's index and thumbnail thread, and fills the shared record
// through which devices reach the library. FInitialized is set last, so SelectionChanged and
// RefreshDisplayedPics stay idle until the pieces they use are in place.
void TFormDeviceView::Initialize() {
    CvGuard(" Error in FormDeviceView.Initialize: ", [&] {
        FThumbThread = FAlbum.ThumbThread();
        FIndexFile = FAlbum.IndexFile();
        ThumbViewDevices->SetPictList(FIndexFile ? &FIndexFile->GetPictList() : nullptr);
        TDeviceLibrary& library = DeviceLibrary();
        library.Index = FAlbum.IndexFile();
        library.AddParseWork = [this](const QString& folder) { AddParseWorkToBackgroundList(false, folder); };
        library.RequestThumbnail = [this](TPict& pict) {
            // The waiting mark set at the end of this function is tested here, so a picture that
            // the grid asks for repeatedly while it scrolls is queued once.
            if (pict.IsWaitingToBuild() || !pict.OkToBuildNow()) {
                return;
            }
            // The device's own still pictures go to the builder with its several threads. Videos,
            // and pictures that belong to the library, go to the album view's thumbnail thread.
            if (OwnThumbnails() && !IsVideoFile(pict.FileName())) {
                FBuilder->Add({&pict}, ThumbSize());
            } else if (FThumbThread) {
                FThumbThread->AddThumbnailRequest(pict, false);
            }
            pict.MarkWaitingToBuild();
        };
        library.LocateExistingPic = [this](const TPict& pict) { return FAlbum.LocateExistingPic(pict); };
        library.Album = &FAlbum;
        library.DialogParent = this;
        library.ShowError = [this](const QString& text, const QString& title) {
            // ShowMessage is read at the time of the call and not copied, so the default set
            // below, or a function put there later, is the one used.
            if (ShowMessage) {
                ShowMessage(text, title);
            }
        };
        // The defaults fill in only what has not been set yet, so functions given to the view
        // before Initialize are kept.
        if (!ShowMessage) {
            ShowMessage = [](const QString& text, const QString& title) {
                if (FormMainFrm) {
                    FormMainFrm->Prompter().ShowMessage(title, text, title.startsWith(QLatin1String("Error")),
                                                        false);
                }
            };
        }
        if (!AskOkCancel) {
            AskOkCancel = [](const QString& text, const QString& title) {
                // Without a main frame there is nobody to ask, and the answer counts as Cancel.
                return FormMainFrm && FormMainFrm->Prompter().ShowMessage(title, text, false, true);
            };
        }
        LinkActions();
        DevThread->start();
        FInitialized = true;
    });
}

void TFormDeviceView::FormShow() {
    CvGuard(" Error in FormDeviceView.FormShow: ", [&] {
        TFormBaseView::FormShow();
        if (!OpenDrive.isEmpty() || !OpenDeviceId.isEmpty()) {
            TimerOpenDev->start();
        }
    });
}

// Notes what to open and leaves the selection to the timer, because the device may not be in the
// tree yet. An empty argument keeps an earlier request, so a drive and a device id can wait
// together.
void TFormDeviceView::OpenInView(const QString& drive, const QString& deviceId) {
    if (!drive.isEmpty()) {
        OpenDrive = drive;
    }
    if (!deviceId.isEmpty()) {
        OpenDeviceId = deviceId;
    }
    TimerOpenDev->start();
}

bool TFormDeviceView::IsDeviceView() const {
    return FormMainFrm && FormMainFrm->CurViewIndex == TFormMainFrm::viewDevice;
}

void TFormDeviceView::Shutdown() {
    CvGuard("FormDeviceView.Shutdown: ", [&] {
        TFormBaseView::Shutdown();
        // Stops a pending refresh of captured pictures, which would otherwise run while the
        // program is closing, and then saves the selected device's index.
        TimerShowCaptured->stop();
        if (TImageDev* device = GetSelectedDevice()) {
            device->SaveDeviceNdx();
        }
    });
}

// ---- The tree ------------------------------------------------------------------------------------

QStandardItem* TFormDeviceView::SelectedItem() const {
    const QModelIndex current = tvDevices->currentIndex();
    return current.isValid() ? TreeModel->itemFromIndex(current) : nullptr;
}

const TCvTreeObj* TFormDeviceView::SelectedObject() const {
    return TreeObjOf(SelectedItem());
}

TImageDev* TFormDeviceView::DeviceOfItem(const QStandardItem* item) const {
    const TCvTreeObj* object = TreeObjOf(item);
    // Device nodes keep the device's id in Text2 and no pointer, so a node whose device has left
    // the list gives null here and not a dangling pointer.
    return object && object->NodeType == fntDevice ? FDevices.LocateDeviceById(object->Text2) : nullptr;
}

// Walks up from the current node to the first one that stands for a device. A folder two levels
// below a drive thus gives that drive, while a batch, whose parents are plain headings, gives
// null.
TImageDev* TFormDeviceView::GetSelectedDevice() const {
    for (const QStandardItem* item = SelectedItem(); item; item = item->parent()) {
        if (TImageDev* device = DeviceOfItem(item)) {
            return device;
        }
    }
    return nullptr;
}

TPictureBatch* TFormDeviceView::GetSelectedBatch() const {
    const TCvTreeObj* object = SelectedObject();
    // Batches belong to the library, so they are looked up in its index and not in FIndexFile,
    // which may be a device's own.
    TCvIndexFile* library = FAlbum.IndexFile();
    return object && object->NodeType == fntDevBatch && library ? library->LocateBatchById(object->Guid)
                                                                : nullptr;
}

QStandardItem* TFormDeviceView::LocateDevNode(const QString& devId) const {
    for (QStandardItem* root : {TwainRoot, RemovableRoot, WiaRoot, RemoteRoot}) {
        // WiaRoot stays null where no camera list was set, and all the roots are null before the
        // first RefreshTree.
        if (!root) {
            continue;
        }
        for (int row = 0; row < root->rowCount(); ++row) {
            const TCvTreeObj* object = TreeObjOf(root->child(row));
            if (object && object->NodeType == fntDevice && object->Text2 == devId) {
                return root->child(row);
            }
        }
    }
    return nullptr;
}

// Without a parent the node goes to the top level of the tree. The model owns it from then on, so
// the returned pointer is good for as long as the node stays in the tree.
QStandardItem* TFormDeviceView::AddRoot(QStandardItem* parent, const QString& text, int image) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    SetItemImages(*item, image);
    (parent ? parent : TreeModel->invisibleRootItem())->appendRow(item);
    return item;
}

// Updates the tree in place: nodes that still apply are kept, so the selection and the opened
// branches survive a refresh. Safe to repeat, since nodes are matched by device id and are not
// added twice.
void TFormDeviceView::RefreshTree() {
    CvGuard("FormDeviceView.RefreshTree: ", [&] {
        FInTreeRefresh = true;
        // Clears the flag at the end of the guarded block, also when an exception leaves it. If it
        // stayed set, the tree would ignore later clicks.
        struct TEnd {
            bool& flag;
            ~TEnd() { flag = false; }
        } end{FInTreeRefresh};
        FDevices.RefreshAllDevices(LibraryDb ? LibraryDb->NdxDb.get() : nullptr);
        bool created = false;
        // The headings are made together on the first refresh, so a test of one of them stands for
        // the others.
        if (!TwainRoot) {
            TwainRoot = AddRoot(nullptr, QStringLiteral("Twain devices (scanners)"), 23);
            RemovableRoot = AddRoot(nullptr, QStringLiteral("Removable devices"), 34);
            RemoteRoot = AddRoot(nullptr, QStringLiteral("Remote systems"), 24);
            // The cameras' root shows once a capture layer lists devices.
            if (FDevices.WiaDeviceNames) {
                // This heading is considered on the first refresh only, so the cameras' list has
                // to be set with ListCamerasOnWorker before the view is refreshed for the first
                // time.
                WiaRoot = AddRoot(nullptr, QStringLiteral("WIA devices"), 25);
            }
            BatchesRoot = AddRoot(nullptr, QStringLiteral("Import Batches"), 36);
            BatchesFromTwain = AddRoot(BatchesRoot, QStringLiteral("From Twain"), 23);
            BatchesFromRemovable = AddRoot(BatchesRoot, QStringLiteral("From Removable Drives"), 34);
            BatchesFromRemote = AddRoot(BatchesRoot, QStringLiteral("From Remote Devices"), 24);
            BatchesFromWia = AddRoot(BatchesRoot, QStringLiteral("From Wia"), 25);
            created = true;
        }
        for (int i = 0; i < FDevices.GetCount(); ++i) {
            TImageDev* device = FDevices.GetImageDev(i);
            if (device->Missing) {
                continue;
            }
            QStandardItem* node = LocateDevNode(device->DevId);
            if (!node) {
                QStandardItem* parent = device->IsTwain()       ? TwainRoot
                                        : device->IsRemovable() ? RemovableRoot
                                        : device->IsWia()       ? WiaRoot
                                                                : RemoteRoot;
                // A camera has no place in the tree when its heading was not made, and is passed
                // over.
                if (!parent) {
                    continue;
                }
                auto object = std::make_unique<TCvTreeObj>(fntDevice, device->GetDevName());
                // The id stored here is what LocateDevNode and DeviceOfItem match; a node without
                // it would be added again on the next refresh.
                object->Text2 = device->DevId;
                node = new TAlbumTreeItem(device->GetDevName(), std::move(object));
                node->setEditable(false);
                parent->appendRow(node);
                tvDevices->expand(parent->index());
            }
            if (device->IsRemovable() || device->IsRemote()) {
                device->RefreshDeviceNode(*TreeModel, node);
            }
            SetItemImages(*node, device->GetImageIndex());
        }
        // Nodes of missing devices leave the tree, last first.
        for (QStandardItem* root : {TwainRoot, RemovableRoot, WiaRoot, RemoteRoot}) {
            // Removing a row moves the later ones up. Going forward over rows 0 to 3, removing row
            // 1 would put row 2 in its place and leave it unchecked; going backward moves only
            // rows already seen. A missing root starts at -1 and is skipped.
            for (int row = root ? root->rowCount() - 1 : -1; row >= 0; --row) {
                const TCvTreeObj* object = TreeObjOf(root->child(row));
                TImageDev* device = object ? FDevices.LocateDeviceById(object->Text2) : nullptr;
                if (!device || device->Missing) {
                    root->removeRow(row);
                }
            }
        }
        // Opened only when they are made, so that a heading the user has closed is not opened by
        // each refresh; adding a new device opens its heading above.
        if (created) {
            for (QStandardItem* root : {TwainRoot, RemovableRoot, WiaRoot, RemoteRoot}) {
                if (root) {
                    tvDevices->expand(root->index());
                }
            }
        }
        RefreshBatchesInTree();
    });
    // Runs after the flag is cleared and whether or not the current node moved, since the selected
    // device may have gone or its nodes may have changed.
    SelectionChanged();
}

// Shows the device batches under the headings for their origin, at most BatchMaxDisplay of them.
// Nodes that still fit are left alone, so a selected batch stays selected when others come or go.
void TFormDeviceView::RefreshBatchesInTree() {
    CvGuard("FormDeviceView.RefreshBatchesInTree: ", [&] {
        TCvIndexFile* library = FAlbum.IndexFile();
        if (!library || !BatchesRoot) {
            return;
        }
        library->SortBatches();
        std::vector<TPictureBatch*> collected;
        const int max = AmPrefs ? AmPrefs->BatchMaxDisplay : 0;
        // Starts from the end of the sorted list and counts device batches only. With a limit of 3
        // and ten batches of which 9, 7, 6 and 2 came from devices, batches 9, 7 and 6 are taken.
        // A limit of 0 takes them all.
        for (int i = library->GetBatchCount() - 1; i >= 0; --i) {
            TPictureBatch* batch = library->GetBatch(i);
            if (!batch->IsDeviceBatch()) {
                continue;
            }
            collected.push_back(batch);
            if (max > 0 && int(collected.size()) >= max) {
                break;
            }
        }
        // The type is compared without regard to case, and a type that matches none of the three
        // names goes under the remote devices.
        const auto groupOf = [&](const TPictureBatch& batch) -> QStandardItem* {
            const QString type = batch.batch_type.toUpper();
            return type == QLatin1String("WIA")        ? BatchesFromWia
                   : type == QLatin1String("REMDRIVE") ? BatchesFromRemovable
                   : type == QLatin1String("TWAIN")    ? BatchesFromTwain
                                                       : BatchesFromRemote;
        };
        QSet<TGUID> present;
        for (QStandardItem* group :
             {BatchesFromTwain, BatchesFromRemovable, BatchesFromRemote, BatchesFromWia}) {
            for (int row = group->rowCount() - 1; row >= 0; --row) {
                const TCvTreeObj* object = TreeObjOf(group->child(row));
                const bool keep =
                    object && std::any_of(collected.begin(), collected.end(), [&](TPictureBatch* b) {
                        // The heading has to match as well as the id: a batch whose type has
                        // changed is removed here and added under its new heading below.
                        return b->batch_id == object->Guid && groupOf(*b) == group;
                    });
                if (keep) {
                    present.insert(object->Guid);
                } else {
                    group->removeRow(row);
                }
            }
        }
        for (TPictureBatch* batch : collected) {
            if (present.contains(batch->batch_id)) {
                continue;
            }
            auto object = std::make_unique<TCvTreeObj>(fntDevBatch, batch->Caption());
            object->Guid = batch->batch_id;
            auto* item = new TAlbumTreeItem(batch->Caption(), std::move(object));
            item->setEditable(false);
            SetItemImages(*item, 36);
            groupOf(*batch)->appendRow(item);
        }
    });
}

// Holds the function that makes a player for a device. It is one static object shared by all
// views, returned by reference so that it can be replaced; SelectionChanged tests it for being
// empty before calling it.
std::function<std::shared_ptr<TDevPlayer>(TImageDev&)>& TFormDeviceView::PlayerOf() {
    static std::function<std::shared_ptr<TDevPlayer>(TImageDev&)> player = [](TImageDev& device) {
        return MakeDevPlayer(device.Player);
    };
    return player;
}

void TFormDeviceView::OnGotIpodThumbnail(TPict* pict) {
    CvGuard("FormDeviceView.OnGotIpodThumbnail: ", [&] {
        ++ReceivedCount;
        if (pict) {
            RedrawThumbnail(pict);
        }
        // With 8 thumbnails queued and 3 received this gives 37.5, rounded to 38. Nothing queued
        // gives 0 and avoids a division by zero.
        ProgressPercent = QueuedCount > 0 ? qRound(ReceivedCount * 100.0 / QueuedCount) : 0;
    });
}

void TFormDeviceView::OnFinishedAllIpodThumbnails() {
    CvGuard("FormDeviceView.OnFinishedAllIpodThumbnails: ", [&] {
        if (TImageDev* device = GetSelectedDevice()) {
            // The thumbnails that have arrived are in the device's index, so it is saved once when
            // the last one is in and not after each picture.
            device->SaveDeviceNdx();
        }
        ResetProgress();
    });
}

void TFormDeviceView::ResetProgress() {
    ReceivedCount = 0;
    QueuedCount = 0;
    ProgressPercent = 0;
}

// Moves the view from the node shown before to the current one. It also runs after each tree
// refresh with an unchanged selection, so a device that is already loaded must not be read again.
void TFormDeviceView::SelectionChanged() {
    CvGuard(" Error in FormDeviceView.SelectionChanged: ", [&] {
        if (!FInitialized) {
            return;
        }
        // FIndexFile still points at the old list here. Its thumbnails and the work queued for
        // them are dropped before the switch, so the workers do not spend time on pictures that
        // are no longer shown.
        if (FIndexFile) {
            FIndexFile->GetPictList().ResetThumbnails(true, true, false);
        }
        if (FThumbThread) {
            FThumbThread->ClearOutstandingWork();
        }
        FBuilder->Stop();
        const TCvTreeObj* object = SelectedObject();
        TImageDev* device = GetSelectedDevice();
        if (object && object->NodeType == fntDevBatch) {
            LblImportInfo->clear();
            ToolBarDevicePics->hide();
            BtnAssignTags->hide();
        } else {
            ToolBarDevicePics->show();
            if (device && device->IsCaptureDevice) {
                LblImportInfo->clear();
                BtnAssignTags->show();
                BtnImport->hide();
            } else {
                LblImportInfo->setText(kPicturesOnDevices);
                BtnAssignTags->hide();
                BtnImport->show();
            }
            if (!device) {
                LblImportInfo->setText(
                    QStringLiteral("Click on a device in order to import or capture images."));
            }
        }
        // The view works on the selected drive's own index, else on the library's.
        FIndexFile = GetPicIndexFile();
        // The grid keeps a pointer to the list, so it has to follow FIndexFile at once. This comes
        // before ReleaseShownDevice, which closes the device whose list the grid was showing.
        ThumbViewDevices->SetPictList(FIndexFile ? &FIndexFile->GetPictList() : nullptr);
        ResetProgress();
        // Only an iPod gets a player; with any other selection the thread is given null and has no
        // device to read from.
        DevThread->SetDevice(device && device->IsIpod() && PlayerOf() ? PlayerOf()(*device) : nullptr);
        // FShownDevId still names the device shown before. Going from a drive to a folder on the
        // same drive keeps it loaded, while going to another drive, or to a batch, releases it.
        if (!device || device->DevId != FShownDevId) {
            ReleaseShownDevice();
        }
        FShownDevId = device ? device->DevId : QString();
        if (device && (device->IsRemovable() || device->IsRemote())) {
            if (device->ImagesLoaded) {
                // The device gets null when its own node is selected, and the node's object when a
                // folder or album below it is.
                device->SelectionChanged(object && object->NodeType != fntDevice ? object : nullptr, true);
            } else {
                // Reached on the first selection of a device and again after it was released,
                // because ReleaseShownDevice clears ImagesLoaded. The pictures have to be read
                // before the smart albums can be worked out from them.
                RefreshImagesForCurDevice();
                RefreshSmartAlbumsForCurDevice();
                ExpandCurNodeAndRefresh();
            }
        }
        RefreshDisplayedPics();
        if (FormMainFrm) {
            FormMainFrm->RefreshSortButton();
        }
        BtnSyncOrCapture->setVisible(device && (device->IsCaptureDevice || !device->IsImportOnly()));
        // The qualified name reaches the base class's signal, which the method of the same name in
        // this class hides.
        Q_EMIT TFormBaseView::SelectionChanged(this);
    });
}

// Saves the index, closes the files and marks the pictures as not loaded, in that order, so the
// next selection reads the device afresh. The device is found by id because it may have left the
// list meanwhile; the id is cleared in either case, which makes a second call harmless.
void TFormDeviceView::ReleaseShownDevice() {
    CvGuard("FormDeviceView.ReleaseShownDevice: ", [&] {
        TImageDev* device = FShownDevId.isEmpty() ? nullptr : FDevices.LocateDeviceById(FShownDevId);
        FShownDevId.clear();
        if (!device) {
            return;
        }
        device->SaveDeviceNdx();
        device->CloseAllFiles();
        device->ImagesLoaded = false;
    });
}

// Makes a name list whose changes refresh the tree. While the view is hidden nothing is done,
// since OnDisplay refreshes the tree anyway.
std::unique_ptr<TWorkerNameList> TFormDeviceView::ListOnWorker(std::function<QStringList()> source) {
    auto list = std::make_unique<TWorkerNameList>(std::move(source));
    list->OnChanged = [this] {
        if (IsDeviceView()) {
            RefreshTree();
        }
    };
    return list;
}

void TFormDeviceView::ListScannersOnWorker(std::function<QStringList()> source) {
    FScanners = ListOnWorker(std::move(source));
    // The function keeps a plain pointer into FScanners, so the two are replaced together here and
    // taken down in the reverse order in the destructor.
    FDevices.TwainSourceNames = [scanners = FScanners.get()] { return scanners->Names(); };
}

bool TFormDeviceView::ListingScanners() const {
    return FScanners && FScanners->Busy();
}

void TFormDeviceView::ListCamerasOnWorker(std::function<QStringList()> source) {
    FCameras = ListOnWorker(std::move(source));
    FDevices.WiaDeviceNames = [cameras = FCameras.get()] { return cameras->Names(); };
}

bool TFormDeviceView::ListingCameras() const {
    return FCameras && FCameras->Busy();
}

// Reads the selected device's pictures and keeps the user's selection across the reload. A failure
// is logged and shown here and does not reach the caller, so the steps in SelectionChanged that
// follow still run.
void TFormDeviceView::RefreshImagesForCurDevice() {
    CvGuard(" Error in FormDeviceView.RefreshImagesForCurDevice: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!device) {
            return;
        }
        if (!device->SettingsLoaded) {
            device->LoadDevSettings();
        }
        // Set before the load starts, so that a selection change arriving in the middle of it does
        // not start a second one.
        device->ImagesLoaded = true;
        Loading = true;
        try {
            device->PicImported = [this](const QString& fileName) { OnPicImported(fileName); };
            device->OnImageAcquired = [this](TPict& pict) { OnGotThumbnail(pict); };
            device->SelectedTest = [](const TPict& pict) { return pict.FSelected; };
            // The selection is remembered by file name, since the records may not outlive the
            // reload. Names that are not found afterwards are simply left out.
            QStringList selected;
            if (const std::vector<TPict*>* list = GetSelectedList()) {
                for (const TPict* pict : *list) {
                    selected << pict->FileName();
                }
            }
            ClearAllSelectedLists();
            device->LoadImageList();
            // Fetched again after the load, so that the view and the grid work with the index the
            // device holds now.
            FIndexFile = GetPicIndexFile();
            ThumbViewDevices->SetPictList(FIndexFile ? &FIndexFile->GetPictList() : nullptr);
            for (const QString& name : selected) {
                if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
                    pict->FSelected = true;
                }
            }
            if (QStandardItem* node = LocateDevNode(device->DevId)) {
                // The device's nodes change here outside RefreshTree, so the flag is raised to
                // keep the tree's signal from starting SelectionChanged again. The handler below
                // lowers it too, in case the refresh throws.
                FInTreeRefresh = true;
                device->RefreshDeviceNode(*TreeModel, node);
                FInTreeRefresh = false;
            }
            const TCvTreeObj* object = SelectedObject();
            device->SelectionChanged(object && object->NodeType != fntDevice ? object : nullptr, true);
        } catch (const std::exception& e) {
            FInTreeRefresh = false;
            const QString text = QStringLiteral(
                "Unable to retrieve images from device.\r\nYou might try again or re-connect the device.");
            AddToLog(text + ":" + "\r\n" + ExceptionMessage(e));
            if (ShowMessage) {
                ShowMessage(text, QStringLiteral("Error"));
            }
        }
        Loading = false;
    });
}

void TFormDeviceView::RefreshSmartAlbumsForCurDevice() {
    TImageDev* device = GetSelectedDevice();
    if (device && device->DisplayAsAlbums) {
        TPicFilter filter;
        // The smart albums are counted under the device's own filter, not under what the view
        // happens to show.
        device->SetupDevFilter(filter);
        device->Index->RefreshSmartAlbumGroups(&filter);
    }
}

void TFormDeviceView::ExpandCurNodeAndRefresh() {
    CvGuard("FormDeviceView.ExpandCurNodeAndRefresh: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (QStandardItem* node = device ? LocateDevNode(device->DevId) : nullptr) {
            const TCvTreeObj* object = SelectedObject();
            device->SelectionChanged(object && object->NodeType != fntDevice ? object : nullptr, true);
            tvDevices->expand(node->index());
        }
        RefreshDisplayedPics();
    });
}

// Making the node current fires the tree's signal, which runs SelectionChanged and loads the
// device. The result is false when the device is unknown or has no node in the tree.
bool TFormDeviceView::SelectDeviceById(const QString& id) {
    return CvGuard(" Error in FormDeviceView.SelectDeviceById: ", [&] {
        TImageDev* device = FDevices.LocateDeviceById(id);
        QStandardItem* node = device ? LocateDevNode(device->DevId) : nullptr;
        if (!node || !TreeObjOf(node)) {
            return false;
        }
        tvDevices->setCurrentIndex(node->index());
        return true;
    });
}

void TFormDeviceView::TimerOpenDevTimer() {
    CvGuard(" Error in FormDeviceView.TimerOpenDevTimer: ", [&] {
        TimerOpenDev->stop();
        if (!IsDeviceView()) {
            return; // kept for the next showing
        }
        // A request is kept until its device turns up, so a drive that is still being mounted can
        // be opened on a later run. The device id is handled second and so decides when both are
        // waiting.
        if (!OpenDrive.isEmpty()) {
            if (TRemovableImageDev* device = FDevices.LocateRemovableImageDev(OpenDrive)) {
                SelectDeviceById(device->DevId);
                OpenDrive.clear();
            }
        }
        if (!OpenDeviceId.isEmpty() && FDevices.LocateDeviceById(OpenDeviceId)) {
            SelectDeviceById(OpenDeviceId);
            OpenDeviceId.clear();
        }
    });
}

// ---- Showing the view --------------------------------------------------------------------------

void TFormDeviceView::OnDisplay() {
    CvGuard(" FormDeviceView.OnDisplay: ", [&] {
        // The tree comes first, because the filter and the waiting open requests depend on the
        // devices that are present now.
        RefreshTree();
        TFormBaseView::OnDisplay();
        RefreshDisplayedPics();
        SetupThumbView();
        if (!OpenDrive.isEmpty() || !OpenDeviceId.isEmpty()) {
            TimerOpenDev->start();
        }
    });
}

// Stops what works for the grid and lets go of the device, so that no files on it are held open
// while another view is used. The next OnDisplay finds the pictures not loaded and reads them
// again.
void TFormDeviceView::OnHidingView() {
    CvGuard(" Error in FormDeviceView.OnHidingView: ", [&] {
        TFormBaseView::OnHidingView();
        TimerShowCaptured->stop();
        FBuilder->Stop();
        if (FIndexFile) {
            FIndexFile->GetPictList().ResetThumbnails(true, true, false);
        }
        if (FThumbThread) {
            FThumbThread->ClearOutstandingWork();
        }
        FAlbum.StopWatchOtherDir();
        ReleaseShownDevice();
    });
}

void TFormDeviceView::RefreshDisplay() {
    try {
        RefreshTree();
        TFormBaseView::RefreshDisplay();
    } catch (const std::exception& e) {
        AddToLog("FormDeviceView.RefreshDisplay: " + ExceptionMessage(e));
    }
}

void TFormDeviceView::OnWatchDirChanged() {
    CvGuard("FormDeviceView.OnWatchDirChanged: ", [&] {
        TFormBaseView::OnWatchDirChanged();
        RefreshTree();
    });
}

void TFormDeviceView::OnPrefsChanged() {
    TFormBaseView::OnPrefsChanged();
    // The limit on the number of batches shown is a preference and may have changed.
    RefreshBatchesInTree();
}

// ---- Filtering and showing ----------------------------------------------------------------------

bool TFormDeviceView::OwnThumbnails() const {
    // Must agree with the test in GetPicIndexFile: the builder's results are looked up in
    // FIndexFile, which has to be the device's own index whenever this is true.
    TImageDev* device = GetSelectedDevice();
    return device && (device->IsRemovable() || device->IsRemote());
}

int TFormDeviceView::ThumbSize() const {
    return AmPrefs && AmPrefs->ThumbSize > 0 ? AmPrefs->ThumbSize : 160;
}

// Pictures from scanners and other capture devices are filed in the library as they arrive, so
// those devices use its index and SetupFilter narrows it to the current capture batch.
TCvIndexFile* TFormDeviceView::GetPicIndexFile() {
    TImageDev* device = GetSelectedDevice();
    if (device && (device->IsRemovable() || device->IsRemote())) {
        return device->Index.get();
    }
    return FAlbum.IndexFile();
}

// Builds the filter for the selected node on top of the user's own, applies both and sorts. A
// batch is picked by its id, a device by its own filter, and anything else shows nothing.
void TFormDeviceView::SetupFilter() {
    CvGuard("FormDeviceView.SetupFilter: ", [&] {
        if (!FIndexFile) {
            return;
        }
        TPicFilter& system = *FSystemFilter;
        InitializeSystemFilter(system, false);
        TPicFilter deviceFilter;
        TSelTime* timeline = MainTimeline ? MainTimeline() : nullptr;
        const TCvTreeObj* object = SelectedObject();
        TImageDev* device = GetSelectedDevice();
        if (object && object->NodeType == fntDevBatch) {
            deviceFilter.AddIdCriteria(fdcBatchId, fdoIs, object->Guid);
        } else if (device) {
            FIndexFile->GetPictList().SetPicSeq(device->SelectedAlbumId);
            deviceFilter.Assign(*device->DevFilter);
            if (device->IsCaptureDevice) {
                if (IsNullGuid(device->CaptureBatchId)) {
                    // Nothing has been captured yet. A freshly made id belongs to no picture, so
                    // asking for it leaves the grid empty, where no criterion at all would show
                    // the whole library.
                    TGUID nothing;
                    NewGuid(nothing);
                    deviceFilter.AddIdCriteria(fdcPicId, fdoIs, nothing);
                } else {
                    deviceFilter.AddIdCriteria(fdcBatchId, fdoIs, device->CaptureBatchId);
                }
            }
        } else {
            TGUID nothing;
            NewGuid(nothing);
            deviceFilter.AddIdCriteria(fdcPicId, fdoIs, nothing);
        }
        ApplyFilterandSetupTimeline(FCurFilter.get(), system, timeline, &deviceFilter);
        ApplyFiltersAndSort(FCurFilter.get(), system, FSortAscending, FSortOrder, &deviceFilter);
        // The selected list depends on the pictures that passed the filter, so it is rebuilt after
        // the filters have run.
        RebuildSelectedList();
    });
}

void TFormDeviceView::RefreshDisplayedPics() {
    if (FSuspendRefresh || !FInitialized) {
        return;
    }
    // It shows the captured pictures that wait for their refresh too.
    TimerShowCaptured->stop();
    // The filter has to be set up before the grid is redrawn, as the grid shows the filtered list.
    // FNeedsRefresh is cleared only after the work, so it stays set if one of these steps throws.
    CvGuard(" Error in FormDeviceView.RefreshDisplayedPics: ", [&] {
        SetupFilter();
        AddParseWorkToBackgroundList(false, QString());
        ThumbViewDevices->RefreshDisplay();
        OnSelectionChange(nullptr);
        FNeedsRefresh = false;
        SetupActiveFilterMsg();
    });
}

QString TFormDeviceView::GetSelectionMsg() {
    if (!FIndexFile) {
        return {};
    }
    const std::vector<TPict*>* selected = GetSelectedList();
    QString text = QString::number(FIndexFile->GetPictList().FilteredCount()) + " Pics";
    if (selected && !selected->empty()) {
        text += ": " + QString::number(selected->size()) + " Selected";
        // The size is added from two pictures on, giving "120 Pics", "120 Pics: 1 Selected" or
        // "120 Pics: 3 Selected" followed by the total in brackets. The sum is 64 bits wide, as a
        // few videos can exceed 2 GB.
        if (selected->size() > 1) {
            qint64 size = 0;
            for (const TPict* pict : *selected) {
                size += pict->Data.filesize;
            }
            text += " (" + FormattedSizeInt(true, size) + ")";
        }
    }
    return text;
}

int TFormDeviceView::GetSplitterPos() {
    return PanelLHS->width();
}

void TFormDeviceView::SetSplitterPos(int width) {
    if (SplitterWidthAllowed(width)) {
        // The right side gets the rest but never less than 1: of 800 pixels with 220 for the tree
        // it gets 580, and if the splitter is narrower than the width asked for it gets 1.
        AdvSplitterTree->setSizes({width, std::max(1, AdvSplitterTree->width() - width)});
    }
}

TCvAlbum* TFormDeviceView::GetSelectedAlbum() {
    TCvGroup* group = GetSelectedGroup();
    return group ? group->Album() : nullptr;
}

TCvGroup* TFormDeviceView::GetSelectedGroup() {
    const TCvTreeObj* object = SelectedObject();
    // A batch node's Guid is a batch id, not a group's, and a device node is known by its Text2,
    // so neither may be looked up among the groups.
    if (!object || !FIndexFile || object->NodeType == fntDevice || object->NodeType == fntDevBatch) {
        return nullptr;
    }
    return FIndexFile->GetAlbums().FindGroupById(object->Guid);
}

// Editing needs pictures that are in the library already, which holds for an import batch and for
// a capture device. Pictures still on a drive have to be imported first.
bool TFormDeviceView::CanEdit() {
    const std::vector<TPict*>* selected = GetSelectedList();
    const bool any = selected && !selected->empty();
    const TCvTreeObj* object = SelectedObject();
    TImageDev* device = GetSelectedDevice();
    return any && ((object && object->NodeType == fntDevBatch) || (device && device->IsCaptureDevice));
}

bool TFormDeviceView::IsAddToEnabled() {
    return !Loading && TFormBaseView::IsAddToEnabled();
}

// Narrower than CanEdit: pictures of an import batch can be edited but not cut from here.
bool TFormDeviceView::OkToCut() {
    TImageDev* device = GetSelectedDevice();
    return device && device->IsCaptureDevice;
}

void TFormDeviceView::OnSelectAllUpdate(QAction* action) {
    if (action) {
        action->setEnabled(FIndexFile && FIndexFile->GetPictList().FilteredCount() > 0);
    }
}

void TFormDeviceView::ClearFilter() {
    CvGuard("FormDeviceView.ClearFilter: ", [&] {
        TFormBaseView::ClearFilter();
        ResetFilter();
        if (TImageDev* device = GetSelectedDevice()) {
            device->DevFilter->ClearCriteria();
            // A removable drive's filter also carries the criterion for its own location. Clearing
            // removes that as well, so it is added back before the pictures are shown again.
            if (device->IsRemovable()) {
                device->DevFilter->AddFiltSubDirs(device->GetDevLocationPath());
            }
        }
        RefreshDisplayedPics();
    });
}

void TFormDeviceView::OnSelectNew() {
    CvGuard("FormDeviceView.OnSelectNew: ", [&] {
        if (!GetSelectedDevice() || !FIndexFile) {
            return;
        }
        for (TPict* pict : FIndexFile->GetPictList().FilteredPicts()) {
            // Sets the mark both ways, so pictures in the filtered list that are not new lose
            // their selection. Pictures outside the filter are not touched.
            pict->FSelected = pict->IsNew();
        }
        RebuildSelectedList();
        ThumbViewDevices->RefreshDisplay();
        OnSelectionChange(nullptr);
    });
}

// A copied picture no longer counts as new, so OnSelectNew passes over it the next time. Names
// that are not in the current index are skipped.
void TFormDeviceView::OnCopiedPics(const QStringList& fileNames, bool) {
    if (!FIndexFile) {
        return;
    }
    for (const QString& name : fileNames) {
        if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
            pict->SetNewFlag(false);
        }
    }
}

// Each device is told, not just the selected one, since the file may be listed in any of their
// indexes. The selected lists hold pointers to records and are cleared so that none of them refers
// to the deleted picture.
void TFormDeviceView::PicWasDeleted(const QString& fileName) {
    for (int i = 0; i < FDevices.GetCount(); ++i) {
        FDevices.GetImageDev(i)->PicWasDeleted(fileName);
    }
    ClearAllSelectedLists();
}

void TFormDeviceView::FinishedTasks(bool done) {
    // Saves the device's index once the tasks have completed, which includes the new marks that
    // OnCopiedPics has cleared. Tasks that did not complete cause no save here.
    if (done) {
        if (TImageDev* device = GetSelectedDevice()) {
            device->SaveDeviceNdx();
        }
    }
}
