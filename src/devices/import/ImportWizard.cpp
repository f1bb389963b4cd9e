/*
 * Runs the import wizard dialog: it builds the pages, chooses which page follows which, scans a
 * source folder and hands over to the import run. The entry routines go through RunWizard, which
 * creates the form, stores the request with SetupImport, lets FormActivate show the first page and
 * then runs the dialog modally. Next clicks are dispatched on Mode and the current page, and
 * History holds the way back. The folder scan works on the user-interface thread and pumps events,
 * so its buttons are disabled meanwhile and closeEvent checks the busy flags.
 */
#include "devices/import/ImportWizard.h"
#include "devices/import/ImportWizardPages.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/wizard/WizardFrame.h"
#include "devices/import/ImportDevice.h"
#include "devices/import/ImportMerge.h"
#include "devices/import/ImportThumbPrefetch.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "dialogs/properties/KeywordHistory.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// The wizard that is open now, or null. It owns nothing: RunWizard holds the form and resets this
// pointer on both of its exits.
TFormImportWizard* gWizard = nullptr;

QLabel* Link(const QString& text, QWidget* parent) {
    // The escaping matters for captions such as "Destination = <Albums>", whose bracketed part
    // would otherwise be read as a tag and vanish. The "#" target leads nowhere; it only makes the
    // label emit linkActivated.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    return label;
}

} // namespace

// With bold the text serves as a page title: the font also grows by 3 points, so 9 becomes 12.
QLabel* WizardText(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        font.setPointSize(font.pointSize() + 3);
        label->setFont(font);
    }
    return label;
}

// The column layout that AddPage hands back is dropped here; callers get at it through WizardCol.
QWidget* WizardPage(TWizardFrame& frame, const char* name) {
    QVBoxLayout* column = nullptr;
    return frame.AddPage(QString::fromLatin1(name), column);
}

QVBoxLayout* WizardCol(QWidget* page) {
    // The cast is unchecked, so only a page whose top layout is a QVBoxLayout may be passed.
    return static_cast<QVBoxLayout*>(page->layout());
}

// The destination of the last folder import, kept for as long as the program runs. BtnNextClick
// writes it and SetupCopyOptions prefers it to the preferences in a later wizard.
TImportDestMemory& ImportDestMemory() {
    static TImportDestMemory memory;
    return memory;
}

TFormImportWizard* FormImportWizard() {
    return gWizard;
}

TFormImportWizard::TFormImportWizard(TFormAlbumView& albumView, TLibraryPrompter& prompter, QWidget* parent)
    : QDialog(parent), AlbumView(albumView), Prompter(prompter), FolderPicts(std::make_unique<TPictList>()) {
    CvGuard("FormImportWizard.FormCreate : ", [&] {
        setObjectName(QStringLiteral("FormImportWizard"));
        setWindowTitle(QStringLiteral("Import Wizard"));
        LibraryIndex = AlbumView.IndexFile();
        // The first call gives the installed maker and the second pair of parentheses runs it.
        // Merge has to be settled before BuildPages, which hides the online and data-file choices
        // when it is null.
        if (ImportMergeMaker()) {
            Merge = ImportMergeMaker()();
        }
        OwnIndex = std::make_unique<TCvIndexFile>();
        // ImportIndex is a plain pointer that starts at the wizard's own index; OwnIndex keeps
        // that object alive.
        ImportIndex = OwnIndex.get();
        WebRequest = std::make_unique<THttpRequest>();
        if (Merge) {
            Merge->ConfigureRequest(*WebRequest);
        }
        BuildPages();
        BuildWebPages();
        resize(640, 520);
    });
}

TFormImportWizard::~TFormImportWizard() {
    // The decoders of a folder run stop with the run (told to skip what they have not started,
    // then waited for: each task is one decode), so closing never kills a thread.
    ReleaseSelectionPage();
    // The pointer is cleared only while it still names this form, so destroying one form cannot
    // make another one unreachable.
    if (gWizard == this) {
        gWizard = nullptr;
    }
}

// Creates the frame and its pages in one pass, all widgets hidden or shown as they should be
// before a source is known. The object names given to the pages are more than labels: GotoNextPage
// stores them in History and GotoPrevPage finds the page again by name, so they must be unique
// within the page stack.
void TFormImportWizard::BuildPages() {
    TWizardFrameLayout frame;
    frame.Heading = TWizardFrameLayout::hdPanel;
    frame.HeadingText = false;
    frame.StackName = QStringLiteral("NoteWizard");
    Frame = new TWizardFrame(*this, frame);
    PanelHdg = Frame->PanelHdg;
    lbHdg = Frame->lbHdg;
    QFont big = lbHdg->font();
    big.setPointSize(big.pointSize() + 3);
    lbHdg->setFont(big);
    lbHdg->setWordWrap(true);
    // The heading panel starts hidden; GotoNextPage shows it when it is given a heading text.
    PanelHdg->hide();
    NoteWizard = Frame->Pages;
    BtnBack = Frame->BtnBack;
    BtnNext = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;
    BtnCancel->setText(QStringLiteral("Close"));
    // The page name the frame passes is ignored, because BtnNextClick reads the current page
    // itself.
    Frame->OnNext = [this](const QString&) { BtnNextClick(); };
    Frame->OnBack = [this](const QString&) { BtnBackClick(); };
    Frame->OnCancel = [this] { BtnCancelClick(); };

    tsIntro = WizardPage(*Frame, "tsIntro");
    WizardCol(tsIntro)->addWidget(WizardText(QStringLiteral("Welcome to the Import Wizard"), tsIntro, true));
    rbImportWeb =
        new QRadioButton(QStringLiteral("I want to import albums and pictures from the web site"), tsIntro);
    rbImportFolder =
        new QRadioButton(QStringLiteral("I want to import pictures and data from a folder"), tsIntro);
    rbImportFile =
        new QRadioButton(QStringLiteral("I want to import pictures and data from a CSV file"), tsIntro);
    // The folder source is the default because it stays on offer when there is no merge engine.
    rbImportFolder->setChecked(true);
    // The online and data-file sources run on the merge engine.
    rbImportWeb->setVisible(Merge != nullptr);
    rbImportFile->setVisible(Merge != nullptr);
    for (QRadioButton* rb : {rbImportWeb, rbImportFolder, rbImportFile}) {
        WizardCol(tsIntro)->addWidget(rb);
    }
    WizardCol(tsIntro)->addStretch();

    tsChooseFolder = WizardPage(*Frame, "tsChooseFolder");
    WizardCol(tsChooseFolder)
        ->addWidget(WizardText(QStringLiteral("Import from folder"), tsChooseFolder, true));
    WizardCol(tsChooseFolder)
        ->addWidget(
            WizardText(QStringLiteral("Select the folder that holds the images to import."), tsChooseFolder));
    auto* row = new QHBoxLayout;
    EditImportFrom = new QLineEdit(tsChooseFolder);
    BtnImportFrom = new QPushButton(QStringLiteral("Browse..."), tsChooseFolder);
    row->addWidget(EditImportFrom, 1);
    row->addWidget(BtnImportFrom);
    WizardCol(tsChooseFolder)->addLayout(row);
    WizardCol(tsChooseFolder)->addStretch();
    connect(BtnImportFrom, &QPushButton::clicked, this, [this] { BtnImportFromClick(); });

    tsFolderStartup = WizardPage(*Frame, "tsFolderStartup");
    QVBoxLayout* fs = WizardCol(tsFolderStartup);
    LblFolderTitle = WizardText(QStringLiteral("Import from folder"), tsFolderStartup, true);
    LblFolderText =
        WizardText(QStringLiteral("Choose the options on which images to import."), tsFolderStartup);
    LblSrcFolder = WizardText(QString(), tsFolderStartup);
    fs->addWidget(LblFolderTitle);
    fs->addWidget(LblFolderText);
    fs->addWidget(LblSrcFolder);
    rbImportAllFromFolder = new QRadioButton(QStringLiteral("Import all images in folder"), tsFolderStartup);
    rbImportNewFromFolder = new QRadioButton(QStringLiteral("Import new images"), tsFolderStartup);
    rbImportSelectedFromFolder = new QRadioButton(QStringLiteral("Import selected images"), tsFolderStartup);
    cbRecursiveAll = new QCheckBox(QStringLiteral("Include sub folders"), tsFolderStartup);
    cbRecursiveNew = new QCheckBox(QStringLiteral("Include sub folders"), tsFolderStartup);
    LblNumAllInFolder = WizardText(QString(), tsFolderStartup);
    LblNumNewInFolder = WizardText(QString(), tsFolderStartup);
    LblNumSelectedInFolder = WizardText(QString(), tsFolderStartup);
    // Puts the count beside its radio button and the sub-folder box, indented, on a row below. The
    // row for selected images passes nullptr, as a fixed selection has no sub-folders to add.
    const auto optionRow = [&](QRadioButton* rb, QLabel* count, QCheckBox* box) {
        auto* line = new QHBoxLayout;
        line->addWidget(rb);
        line->addWidget(count);
        line->addStretch();
        fs->addLayout(line);
        if (box) {
            auto* sub = new QHBoxLayout;
            sub->addSpacing(24);
            sub->addWidget(box);
            fs->addLayout(sub);
        }
    };
    optionRow(rbImportAllFromFolder, LblNumAllInFolder, cbRecursiveAll);
    optionRow(rbImportNewFromFolder, LblNumNewInFolder, cbRecursiveNew);
    optionRow(rbImportSelectedFromFolder, LblNumSelectedInFolder, nullptr);
    LblScanningFolder = WizardText(QStringLiteral("Scanning Folder.   Please wait..."), tsFolderStartup);
    BtnCancelScan = new QPushButton(QStringLiteral("Cancel"), tsFolderStartup);
    fs->addWidget(LblScanningFolder);
    fs->addWidget(BtnCancelScan, 0, Qt::AlignLeft);
    fs->addStretch();
    LblScanningFolder->hide();
    BtnCancelScan->hide();
    // The click only sets a flag. It arrives while the scan pumps events, and the scan tests the
    // flag at each folder entry.
    connect(BtnCancelScan, &QPushButton::clicked, this, [this] { ScanCancelled = true; });
    for (QCheckBox* box : {cbRecursiveAll, cbRecursiveNew}) {
        // The signal is clicked, not toggled: setChecked in code emits toggled but not clicked.
        // Resetting the boxes or copying one box to the other therefore starts no further scan.
        connect(box, &QCheckBox::clicked, this, [this](bool on) { cbRecursiveAllClick(on); });
    }
    for (QRadioButton* rb : {rbImportAllFromFolder, rbImportNewFromFolder, rbImportSelectedFromFolder}) {
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // Switching options makes two buttons emit toggled, one off and one on; the test on
            // "on" refreshes the page once. During a scan the scan refreshes the page itself.
            if (on && !FScanning) {
                SetupFolderStartupScreen();
            }
        });
    }

    tsDeviceStartup = WizardPage(*Frame, "tsDeviceStartup");
    QVBoxLayout* ds = WizardCol(tsDeviceStartup);
    ds->addWidget(WizardText(QStringLiteral("Device:"), tsDeviceStartup, true));
    LblSrcPath = WizardText(QString(), tsDeviceStartup);
    LblAlbumFolder = WizardText(QStringLiteral("Album:"), tsDeviceStartup);
    LblSrcAlbumPath = WizardText(QString(), tsDeviceStartup);
    ds->addWidget(LblSrcPath);
    ds->addWidget(LblAlbumFolder);
    ds->addWidget(LblSrcAlbumPath);
    rbAllImages = new QRadioButton(QStringLiteral("Import all images"), tsDeviceStartup);
    rbNewImages = new QRadioButton(QStringLiteral("Import new images"), tsDeviceStartup);
    rbSelectedImages = new QRadioButton(QStringLiteral("Import selected images"), tsDeviceStartup);
    LblNumAll = WizardText(QString(), tsDeviceStartup);
    LblNumNew = WizardText(QString(), tsDeviceStartup);
    LblNumSelected = WizardText(QString(), tsDeviceStartup);
    for (auto [rb, count] : {std::pair{rbAllImages, LblNumAll}, std::pair{rbNewImages, LblNumNew},
                             std::pair{rbSelectedImages, LblNumSelected}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(rb);
        line->addWidget(count);
        line->addStretch();
        ds->addLayout(line);
    }
    ds->addStretch();

    tsCopyOptions = WizardPage(*Frame, "tsCopyOptions");
    QVBoxLayout* co = WizardCol(tsCopyOptions);
    co->addWidget(WizardText(QStringLiteral("Destination"), tsCopyOptions));
    PanelPreview = new QWidget(tsCopyOptions);
    PanelPreview->setMinimumHeight(48);
    co->addWidget(PanelPreview);
    Preview = CreateFilenameFormatPreview(PanelPreview, false);
    RzURLLabel1 = Link(QStringLiteral("Edit..."), tsCopyOptions);
    co->addWidget(RzURLLabel1, 0, Qt::AlignRight);
    connect(RzURLLabel1, &QLabel::linkActivated, this, [this] { Preview->EditDestination(); });
    PanelFileOptions = new QWidget(tsCopyOptions);
    auto* fo = new QVBoxLayout(PanelFileOptions);
    fo->setContentsMargins(0, 0, 0, 0);
    cbAutoRotate = new QCheckBox(QStringLiteral("Auto rotate during import"), PanelFileOptions);
    cbRemoveFilesAfterImport =
        new QCheckBox(QStringLiteral("Remove files from source after import"), PanelFileOptions);
    ckbImportPicDate =
        new QCheckBox(QStringLiteral("Use file date for picture date if not present"), PanelFileOptions);
    cbCreateAlbumsToMatch = new QCheckBox(QStringLiteral("Create albums to match folders"), PanelFileOptions);
    LblSelectDestAlbum = Link(QStringLiteral("Destination = <Albums>"), PanelFileOptions);
    // Matches the unchecked box above; from here on the toggled connection keeps the link in step
    // with it.
    LblSelectDestAlbum->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbAutoRotate, cbRemoveFilesAfterImport, ckbImportPicDate,
                                         cbCreateAlbumsToMatch, LblSelectDestAlbum}) {
        fo->addWidget(w);
    }
    co->addWidget(PanelFileOptions);
    connect(cbCreateAlbumsToMatch, &QCheckBox::toggled, LblSelectDestAlbum, &QLabel::setEnabled);
    connect(LblSelectDestAlbum, &QLabel::linkActivated, this, [this] { LblSelectDestAlbumClick(); });
    // Builds one row of box, edit field and optional link, and stores the new widgets in the
    // members passed by reference. A null link means that the row has none. The field and the link
    // can be used only while the box is ticked.
    const auto metaRow = [&](QCheckBox*& box, const QString& caption, QLineEdit*& edit, QLabel** link,
                             const QString& linkText) {
        box = new QCheckBox(caption, tsCopyOptions);
        edit = new QLineEdit(tsCopyOptions);
        edit->setEnabled(false);
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        line->addWidget(edit, 1);
        if (link) {
            *link = Link(linkText, tsCopyOptions);
            (*link)->setEnabled(false);
            line->addWidget(*link);
        }
        co->addLayout(line);
        // The handler outlives this call, so it captures copies of the pointers; references to the
        // parameters would dangle by the time the box is clicked.
        QLineEdit* target = edit;
        QLabel* targetLink = link ? *link : nullptr;
        connect(box, &QCheckBox::toggled, this, [target, targetLink](bool on) {
            target->setEnabled(on);
            if (targetLink) {
                targetLink->setEnabled(on);
            }
            if (on) {
                target->setFocus();
            }
        });
    };
    metaRow(cbAddKeywords, QStringLiteral("Add keywords"), EditAddKeywords, &LblSelectKeywords,
            QStringLiteral("Select keywords"));
    metaRow(cbAssignAuthor, QStringLiteral("Assign author"), EditAuthor, nullptr, QString());
    metaRow(cbAssignCopyright, QStringLiteral("Assign copyright"), EditCopyright, nullptr, QString());
    metaRow(cbAddToAlbums, QStringLiteral("Add to albums"), EditSelAlbums, &LblSelectAlbums,
            QStringLiteral("Select albums and groups"));
    connect(LblSelectKeywords, &QLabel::linkActivated, this, [this] { LblSelectKeywordsClick(); });
    connect(LblSelectAlbums, &QLabel::linkActivated, this, [this] { LblSelectAlbumsClick(); });
    co->addStretch();

    tsImportStatus = WizardPage(*Frame, "tsImportStatus");
    QVBoxLayout* st = WizardCol(tsImportStatus);
    lbStatus = WizardText(QString(), tsImportStatus);
    lbDownloadCnt = WizardText(QString(), tsImportStatus);
    ImageCurrent = new QLabel(tsImportStatus);
    ImageCurrent->setFixedSize(160, 160);
    ImageCurrent->setAlignment(Qt::AlignCenter);
    PanelStatus = new QWidget(tsImportStatus);
    auto* ps = new QVBoxLayout(PanelStatus);
    ps->setContentsMargins(0, 0, 0, 0);
    ProgressImport = new QProgressBar(PanelStatus);
    ps->addWidget(ProgressImport);
    MemoTasks = new QPlainTextEdit(tsImportStatus);
    MemoTasks->setReadOnly(true);
    st->addWidget(lbStatus);
    st->addWidget(lbDownloadCnt);
    st->addWidget(ImageCurrent, 0, Qt::AlignHCenter);
    st->addWidget(PanelStatus);
    st->addWidget(MemoTasks, 1);

    tsFinished = WizardPage(*Frame, "tsFinished");
    WizardCol(tsFinished)
        ->addWidget(WizardText(QStringLiteral("Completing the Import Wizard"), tsFinished, true));
    lbFinishedMsg = WizardText(QString(), tsFinished);
    WizardCol(tsFinished)->addWidget(lbFinishedMsg);
    WizardCol(tsFinished)->addStretch();

    BuildDataFilePages();
}

// Zero gives an empty text, so an option without pictures shows no count at all. With separated,
// commas go in from the right: 1234567 first becomes 1234,567 and then 1,234,567, while for 123
// the loop starts at 0 and adds none.
QString TFormImportWizard::CountText(int count, bool separated) {
    if (count == 0) {
        return QString();
    }
    QString digits = QString::number(count);
    if (separated) {
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
            digits.insert(i, u',');
        }
    }
    return digits + QStringLiteral(" images");
}

int TFormImportWizard::ThumbSize() const {
    // Falls back to 160 when there are no preferences or their size is not positive; this is also
    // the side of the picture label on the status page.
    return AmPrefs && AmPrefs->ThumbSize > 0 ? AmPrefs->ThumbSize : 160;
}

void TFormImportWizard::Pump() {
    // A handler run by processEvents may end up here again. The flag turns that inner call into
    // nothing, so event loops do not pile up on the stack.
    if (FPumping) {
        return;
    }
    FPumping = true;
    QCoreApplication::processEvents();
    FPumping = false;
}

// Only stores the request, so it must run before FormActivate, which acts on it. Mode 0 starts at
// the intro page, 1 imports a folder, 2 is the web source, 3 a CSV file and 4 a device. The group
// and the device are kept as plain pointers and must outlive the dialog.
void TFormImportWizard::SetupImport(int mode, TCvGroup* group, TImportDevice* device, const QString& folder) {
    CvGuard("FormImportWizard.SetupImport: ", [&] {
        Mode = mode;
        DevGroup = group;
        Device = device;
        PathGiven = !folder.isEmpty();
        SourcePath = folder;
    });
}

// Shows the first page for the stored mode. A folder import that already has its path skips the
// page that asks for one and goes straight to the options, which includes a scan of the folder.
void TFormImportWizard::FormActivate() {
    CvGuard("FormImportWizard.FormActivate : ", [&] {
        switch (Mode) {
        case 0:
            GotoNextPage(tsIntro, QString(), true, true);
            break;
        case 1:
            if (!SourcePath.isEmpty()) {
                DisplayImportFolderOptions(true);
            } else {
                GotoNextPage(tsChooseFolder, QString(), true, true);
                EditImportFrom->setFocus();
            }
            break;
        case 2:
            // The folder and device paths fill the copy options in their own startup methods; the
            // web path has to do it here.
            SetupCopyOptions();
            GotoNextPage(tsWebStartup, QString(), true, true);
            break;
        case 3:
            StartupDataFile(true);
            break;
        case 4:
            StartupDevice();
            break;
        default:
            break;
        }
    });
}

// Makes page the current one and sets the heading and the buttons to suit. With first, the page
// being left is not recorded and Back is disabled; otherwise it goes into History together with
// whether its heading was visible.
void TFormImportWizard::GotoNextPage(QWidget* page, const QString& heading, bool first, bool nextEnabled) {
    CvGuard("FormImportWizard.GotoNextPage: ", [&] {
        if (!first) {
            const QString current = NoteWizard->currentWidget()->objectName();
            // A page that is already in the history is not added again, so Back does not visit it
            // twice.
            const bool known = std::any_of(History.begin(), History.end(),
                                           [&](const auto& entry) { return entry.first == current; });
            if (!known) {
                History.append({current, PanelHdg->isVisible()});
            }
        }
        lbHdg->setText(heading);
        PanelHdg->setVisible(!heading.isEmpty());
        NoteWizard->setCurrentWidget(page);
        BtnNext->setEnabled(nextEnabled);
        BtnBack->setEnabled(!first);
        // On the folder and device paths Next starts the run from the copy options page, hence the
        // different caption.
        BtnNext->setText(page == tsCopyOptions ? QStringLiteral("GO") : QStringLiteral("Next >"));
    });
}

// Takes the newest entry off History, so the next Back leads one page further. Once the list is
// empty Back is disabled, and a call on an empty list changes nothing.
void TFormImportWizard::GotoPrevPage() {
    CvGuard("FormImportWizard.GotoPrevPage: ", [&] {
        if (History.isEmpty()) {
            return;
        }
        const auto [name, headingShown] = History.takeLast();
        if (QWidget* page = NoteWizard->findChild<QWidget*>(name)) {
            NoteWizard->setCurrentWidget(page);
        }
        PanelHdg->setVisible(headingShown);
        BtnBack->setEnabled(!History.isEmpty());
        BtnNext->setText(QStringLiteral("Next >"));
        // The page left behind may have had Next disabled; the page returned to was itself left
        // through Next, so the button is enabled again.
        BtnNext->setEnabled(true);
    });
}

void TFormImportWizard::BtnBackClick() {
    CvGuard("FormImportWizard.BtnBackClick : ", [&] {
        ClearThumbnailQueues();
        GotoPrevPage();
    });
}

void TFormImportWizard::BtnNextClick() {
    try {
        // Read once, before anything can switch pages. The branches below all test the page on
        // which Next was clicked, even after GotoNextPage has moved on.
        QWidget* page = NoteWizard->currentWidget();
        if (page == tsIntro) {
            // Only the intro page sets the mode; wizards started for a given source arrive with
            // theirs already fixed.
            Mode = rbImportWeb->isChecked() ? 2 : rbImportFile->isChecked() ? 3 : 1;
        }
        // The last pages close the dialog whatever the mode is, so they are handled before the
        // dispatch.
        if (page == tsFinished || page == tsNothingToDo) {
            accept();
            return;
        }
        ClearThumbnailQueues();
        if (Mode == 1) {
            CvGuard("FormImportWizard.BtnNextFolder : ", [&] {
                if (page == tsIntro) {
                    GotoNextPage(tsChooseFolder, QString(), true, true);
                    EditImportFrom->setFocus();
                } else if (page == tsChooseFolder) {
                    // The folder is checked before SourcePath changes, so a wrong entry leaves the
                    // earlier path in place.
                    const QString folder = EditImportFrom->text().trimmed();
                    if (folder.isEmpty() || !SafeDirectoryExists(folder)) {
                        Prompter.ShowMessage(QStringLiteral("Error"),
                                             QStringLiteral("You must select a valid folder."), true, false);
                        // This leaves the lambda only. No page was switched, so the user stays
                        // here and can correct the folder.
                        return;
                    }
                    SourcePath = folder;
                    DisplayImportFolderOptions(false);
                } else if (page == tsFolderStartup) {
                    GotoNextPage(tsCopyOptions, QString(), false, true);
                } else if (page == tsCopyOptions) {
                    // An import without a destination folder is refused before the run begins; a
                    // text of blanks counts as empty.
                    if (Preview->FixedPart().trimmed().isEmpty()) {
                        Prompter.ShowMessage(
                            QStringLiteral("Error"),
                            QStringLiteral("You must choose a destination folder for the imported pictures."),
                            true, false);
                        return;
                    }
                    // Stored before the run starts, so the next wizard offers this destination
                    // even when the run fails or is cancelled.
                    TImportDestMemory& memory = ImportDestMemory();
                    memory.FixedPart = Preview->FixedPart();
                    memory.DynamicPart = Preview->DynamicPart();
                    memory.Set = true;
                    // A folder import sets only the third flag and a device import, further down,
                    // only the fourth.
                    ExecuteImport(false, false, true, false);
                }
            });
        } else if (Mode == 2) {
            BtnNextCorvane(page);
        } else if (Mode == 3) {
            CvGuard("FormImportWizard.BtnNextDataFile : ", [&] { BtnNextDataFile(page); });
        } else if (Mode == 4) {
            CvGuard("FormImportWizard.BtnNextDevice : ", [&] {
                if (page == tsDeviceStartup) {
                    GotoNextPage(tsCopyOptions, QString(), false, true);
                } else if (page == tsCopyOptions) {
                    if (Preview->FixedPart().trimmed().isEmpty()) {
                        Prompter.ShowMessage(
                            QStringLiteral("Error"),
                            QStringLiteral("You must choose a destination folder for the imported pictures."),
                            true, false);
                        return;
                    }
                    // Unlike the folder path, this one leaves ImportDestMemory alone:
                    // SetupCopyOptions takes a device's destination from the device itself.
                    ExecuteImport(false, false, false, true);
                }
            });
        }
    } catch (const std::exception& e) {
        // Qt does not support exceptions that pass through its event loop, so the error ends here
        // as a log entry and a message.
        const QString message = QStringLiteral("FormImportWizard.BtnNextClick : ") + ExceptionMessage(e);
        AddToLog(message);
        Prompter.ShowMessage(QStringLiteral("Error"), message, true, false);
    }
}

// What the button does depends on what is going on. While the web index loads or an import runs,
// it only asks that work to stop and the dialog stays open. Otherwise it closes the dialog:
// accepted when an import has run, so that RunWizard returns true, and rejected when none has.
void TFormImportWizard::BtnCancelClick() {
    if (LoadingWeb) {
        // The index download ends at its next progress report or sooner.
        Cancelled = true;
        WebRequest->Cancel();
        return;
    }
    if (Importing) {
        Cancelled = true;
        if (Merge) {
            Merge->SetCancel(true);
        }
        return;
    }
    if (ImportRan) {
        accept();
    } else {
        // The class name is needed: a plain reject() would call the override below, which calls
        // this method again without end.
        QDialog::reject();
    }
}

void TFormImportWizard::reject() {
    // Escape and the window's close button act as the Close button: never while a run is on.
    BtnCancelClick();
}

// Refuses the close event in both cases. While work is running it sets both cancel flags, so
// whichever loop is active finds its own; when idle it leaves the closing to BtnCancelClick, which
// chooses between accepted and rejected.
void TFormImportWizard::closeEvent(QCloseEvent* event) {
    if (Importing || FScanning || LoadingWeb) {
        Cancelled = true;
        ScanCancelled = true;
        event->ignore();
        return;
    }
    event->ignore();
    BtnCancelClick();
}

void TFormImportWizard::BtnImportFromClick() {
    // An empty result leaves the path in the edit field as it was.
    if (std::optional<QString> folder = Prompter.SelectFolder(EditImportFrom->text())) {
        EditImportFrom->setText(*folder);
    }
}

// Opens the folder options page for SourcePath and fills it. The counts and boxes of an earlier
// folder are reset first, because the user may have gone back and chosen another one. Then come
// the scan of the top folder, the choice of an option and the copy options.
void TFormImportWizard::DisplayImportFolderOptions(bool first) {
    CvGuard("FormImportWizard.DisplayImportFolderOptions: ", [&] {
        if (!first) {
            LblFolderTitle->setText(QStringLiteral("Import from folder"));
            LblFolderText->setText(
                QStringLiteral("Choose the options on which images to import from the selected folder."));
        }
        TopCount = 0;
        AllCount = 0;
        SubFolderCount = 0;
        ScanRecursed = false;
        cbRecursiveAll->setChecked(false);
        cbRecursiveNew->setChecked(false);
        // The page comes up before the scan, so that its progress text and Cancel button can be
        // seen while the scan runs.
        GotoNextPage(tsFolderStartup, QString(), first, true);
        StartScanForPath(SourcePath, false);
        // Files handed to the wizard at its start make their own option the default; without them
        // that option would be empty.
        if (!SelectedFiles.isEmpty()) {
            rbImportSelectedFromFolder->setChecked(true);
        } else {
            rbImportAllFromFolder->setChecked(true);
        }
        // Both flags must be set before SetupCopyOptions, which hides and clears the file options
        // for a remote device.
        RemoteDevice = false;
        FolderDevice = true;
        SetupFolderStartupScreen();
        SetupCopyOptions();
    });
}

// Fills FolderPicts anew with the pictures and videos of a folder, and of its sub-folders on
// request. Take a folder with 3 pictures and one sub-folder with 2. Without sub-folders TopCount
// is 3 and SubFolderCount 1; with them AllCount is 5 and TopCount stays 0. A cancelled scan keeps
// what it found so far.
void TFormImportWizard::StartScanForPath(const QString& folder, bool withSubFolders) {
    CvGuard("FormImportWizard.StartScanForPath: ", [&] {
        FolderPicts->Clear();
        ScanCancelled = false;
        FScanning = true;
        TopCount = 0;
        if (withSubFolders) {
            AllCount = 0;
        }
        SubFolderCount = 0;
        LblScanningFolder->show();
        BtnCancelScan->show();
        // Whether Back is usable depends on the history, so its state is remembered; the other
        // controls are simply enabled again.
        const bool backWas = BtnBack->isEnabled();
        // The scan pumps events, so a click on Next or on a sub-folder box would otherwise change
        // the page or start a second scan inside this one.
        for (QWidget* w :
             std::initializer_list<QWidget*>{BtnBack, BtnNext, BtnCancel, cbRecursiveAll, cbRecursiveNew}) {
            w->setEnabled(false);
        }
        QElapsedTimer refreshed;
        refreshed.start();
        // Folders entered, by device and inode: a bind mount or a loop never enters one twice.
        QSet<QPair<quint64, quint64>> entered;
        // The lambda calls itself for sub-folders, which needs a named std::function. Its captures
        // by reference hold because it does not outlive this call.
        const std::function<void(const QString&)> scan = [&](const QString& dir) {
            struct stat info {};
            // A folder that cannot be examined is passed over without a message. stat follows
            // links, so the chosen folder may itself be a link although links below it are not
            // entered.
            if (::stat(dir.toLocal8Bit().constData(), &info) != 0) {
                return;
            }
            const QPair<quint64, quint64> key{quint64(info.st_dev), quint64(info.st_ino)};
            if (entered.contains(key)) {
                return;
            }
            entered.insert(key);
            const QString base = IncludeTrailingPathDelimiter(dir);
            for (const TSearchRec& entry : ListFolderEntries(dir)) {
                if (ScanCancelled) {
                    // This ends one level only. The callers' loops meet the same flag at their
                    // next entry, and so the whole recursion unwinds.
                    return;
                }
                // Skips hidden files and hidden folders alike.
                if (entry.Name.startsWith(u'.')) {
                    continue;
                }
                if (entry.Directory) {
                    // Links to folders are not followed: they lead back into the tree or out of it.
                    if (entry.SymLink) {
                        continue;
                    }
                    // Counted even when it is not entered: a count above zero is what makes
                    // SetupFolderStartupScreen offer the sub-folder boxes.
                    ++SubFolderCount;
                    if (withSubFolders) {
                        scan(base + entry.Name);
                    }
                } else if (IsPictureFile(entry.Name) || IsVideoFile(entry.Name)) {
                    FolderPicts->AddPictToLists(TPict::CreateWithInit(base + entry.Name));
                    if (withSubFolders) {
                        ++AllCount;
                    } else {
                        ++TopCount;
                    }
                }
                // Counts and events are handled about ten times a second. That keeps the Cancel
                // button alive without a repaint for each file.
                if (refreshed.elapsed() >= 100) {
                    SetupFolderStartupScreen();
                    Pump();
                    refreshed.restart();
                }
            }
        };
        try {
            scan(folder);
        } catch (...) {
            FScanning = false;
            LblScanningFolder->hide();
            BtnCancelScan->hide();
            BtnBack->setEnabled(backWas);
            throw;
        }
        FScanning = false;
        LblScanningFolder->hide();
        BtnCancelScan->hide();
        BtnBack->setEnabled(backWas);
        for (QWidget* w :
             std::initializer_list<QWidget*>{BtnNext, BtnCancel, cbRecursiveAll, cbRecursiveNew}) {
            w->setEnabled(true);
        }
        // A scan of the top folder alone cannot know the full total. It keeps an earlier recursive
        // count, say 5, and only raises it when TopCount is larger.
        if (!withSubFolders) {
            AllCount = std::max(AllCount, TopCount);
        }
    });
}

void TFormImportWizard::cbRecursiveAllClick(bool checked) {
    CvGuard("FormImportWizard.cbRecursiveAllClick: ", [&] {
        // Both boxes stand for one choice.
        cbRecursiveAll->setChecked(checked);
        cbRecursiveNew->setChecked(checked);
        // The run takes what the boxes show: with the boxes cleared again, only the top folder.
        StartScanForPath(SourcePath, checked);
        // Stays true once a scan has gone into the sub-folders, even if the boxes are cleared
        // later; DisplayImportFolderOptions resets it for a new folder.
        ScanRecursed = ScanRecursed || checked;
        SetupFolderStartupScreen();
    });
}

// Brings the folder options page in line with the counts, the boxes and the chosen option. The
// scan calls it repeatedly while it runs, so the numbers can be seen growing.
void TFormImportWizard::SetupFolderStartupScreen() {
    CvGuard("FormImportWizard.SetupFolderStartupScreen: ", [&] {
        LblNumSelectedInFolder->setText(CountText(int(SelectedFiles.size()), true));
        LblSrcFolder->setText(SourcePath);
        const bool recursive = cbRecursiveAll->isChecked() || cbRecursiveNew->isChecked();
        // The two totals come from different kinds of scan, so the boxes decide which of them is
        // valid for display.
        QString all = CountText(recursive ? AllCount : TopCount, true);
        if (ScanCancelled && !all.isEmpty()) {
            all += QStringLiteral(" (Incomplete count)");
        }
        LblNumAllInFolder->setText(all);
        LblNumNewInFolder->setText(QString());
        // With a box ticked, both stay visible even if no sub-folder has been counted yet.
        // Otherwise they would flicker away at the start of a recursive scan, when the count is
        // back at 0.
        const bool subFolders = SubFolderCount > 0 || recursive;
        cbRecursiveAll->setVisible(subFolders);
        cbRecursiveNew->setVisible(subFolders);
        // StartScanForPath has disabled the boxes for the length of the scan, and a refresh must
        // not enable them again.
        if (!FScanning) {
            cbRecursiveAll->setEnabled(rbImportAllFromFolder->isChecked());
            cbRecursiveNew->setEnabled(rbImportNewFromFolder->isChecked());
        }
        rbImportSelectedFromFolder->setEnabled(!SelectedFiles.isEmpty());
    });
}

// Prepares and shows the first page of a device import. Device is used without a test, so mode 4
// requires one; StartImportWizardForDevice guarantees it by taking a reference.
void TFormImportWizard::StartupDevice() {
    CvGuard("FormImportWizard.StartupDevice: ", [&] {
        LblAlbumFolder->hide();
        LblSrcAlbumPath->hide();
        // Needed before SetupCopyOptions below, which treats remote and folder devices
        // differently.
        RemoteDevice = Device->IsRemote();
        FolderDevice = !RemoteDevice;
        if (DevGroup) {
            // On a folder device a group is called a folder. On a remote one it is called an album
            // when it is its album's all-group, and a sub-album otherwise.
            LblAlbumFolder->setText(!RemoteDevice ? QStringLiteral("Folder")
                                    : DevGroup->Album() && DevGroup == DevGroup->Album()->GetAllGroup()
                                        ? QStringLiteral("Album")
                                        : QStringLiteral("Sub-album"));
            LblSrcAlbumPath->setText(DevGroup->Name);
            LblAlbumFolder->show();
            LblSrcAlbumPath->show();
        }
        SourcePath = Device->DevLocation();
        SetupDeviceStartupScreen();
        SetupCopyOptions();
        cbCreateAlbumsToMatch->setEnabled(FolderDevice);
        GotoNextPage(tsDeviceStartup, QString(), true, true);
        // Picks the narrowest choice that has pictures: selected, then new, then all.
        // SetupDeviceStartupScreen must have run, since it disables the first two when they are
        // empty; it leaves the last one enabled, so the loop finds a choice.
        for (QRadioButton* rb : {rbSelectedImages, rbNewImages, rbAllImages}) {
            if (rb->isEnabled()) {
                rb->setChecked(true);
                rb->setFocus();
                break;
            }
        }
    });
}

// Counts the device's filtered pictures in one pass. One picture can be both new and selected, so
// the numbers overlap and need not add up to the total.
void TFormImportWizard::SetupDeviceStartupScreen() {
    CvGuard("FormImportWizard.SetupDeviceStartupScreen: ", [&] {
        int all = 0;
        int fresh = 0;
        int selected = 0;
        for (TPict* pict : Device->FilteredPicts()) {
            ++all;
            fresh += pict->IsNew() ? 1 : 0;
            selected += Device->IsSelected(*pict) ? 1 : 0;
        }
        LblSrcPath->setText(Device->Description());
        LblNumAll->setText(CountText(all, false));
        LblNumNew->setText(CountText(fresh, false));
        LblNumSelected->setText(CountText(selected, false));
        rbNewImages->setEnabled(fresh != 0);
        rbSelectedImages->setEnabled(selected != 0);
    });
}

// Fills the copy options page with starting values. A device supplies all of its own. Without one,
// the destination comes from the remembered folder import, then from the preferences, then stays
// empty, while the check boxes come from the preferences alone.
void TFormImportWizard::SetupCopyOptions() {
    CvGuard("FormImportWizard.SetupCopyOptions: ", [&] {
        if (Device) {
            Preview->SetFixedPart(Device->ImportFolder());
            const QString name = Device->ImportFilename();
            // A device without a name template gets <FileName>, so the name part is not left
            // empty.
            Preview->SetDynamicPart(name.isEmpty() ? QStringLiteral("<FileName>") : name);
            cbAutoRotate->setChecked(Device->ImportAutoRotate());
            ckbImportPicDate->setChecked(Device->ImportUseFileDates());
            cbRemoveFilesAfterImport->setChecked(Device->ImportRemoveSrc());
        } else {
            const TImportDestMemory& memory = ImportDestMemory();
            Preview->SetFixedPart(memory.Set ? memory.FixedPart
                                  : AmPrefs  ? AmPrefs->ImportFixedPart
                                             : QString());
            Preview->SetDynamicPart(memory.Set ? memory.DynamicPart
                                    : AmPrefs  ? AmPrefs->ImportDynamicFilename
                                               : QString());
            cbAutoRotate->setChecked(AmPrefs && AmPrefs->ImportAutoRotate);
            ckbImportPicDate->setChecked(AmPrefs && AmPrefs->ImportUseFileDates);
            cbRemoveFilesAfterImport->setChecked(AmPrefs && AmPrefs->ImportRemoveSrc);
        }
        // Hiding the panel does not clear its boxes. They are unticked as well, so that settings
        // loaded above cannot stay on where the user does not see them.
        if (RemoteDevice) {
            PanelFileOptions->hide();
            for (QCheckBox* box :
                 {cbCreateAlbumsToMatch, ckbImportPicDate, cbRemoveFilesAfterImport, cbAutoRotate}) {
                box->setChecked(false);
            }
        } else {
            PanelFileOptions->show();
        }
    });
}

// Turns the typed text into a clean list before the dialog opens: "Beach, ,Summer " gives Beach
// and Summer. The field is rewritten only when the dialog reports a choice, so cancelling keeps
// the text as it was typed.
void TFormImportWizard::LblSelectKeywordsClick() {
    CvGuard("FormImportWizard.LblSelectKeywordsClick: ", [&] {
        QStringList keywords;
        for (const QString& keyword : EditAddKeywords->text().split(u',')) {
            if (!keyword.trimmed().isEmpty()) {
                keywords << keyword.trimmed();
            }
        }
        if (ShowKeywordHIstory(LibraryIndex, keywords)) {
            EditAddKeywords->setText(keywords.join(u','));
        }
    });
}

void TFormImportWizard::LblSelectAlbumsClick() {
    CvGuard("FormImportWizard.LblSelectAlbumsClick: ", [&] {
        const QString text = EditSelAlbums->text();
        AlbumView.VerifyAllMultiAlbumsExist(text);
        // The ids are built again from the text each time, because the user may have edited the
        // field since the last call; without the clearing, albums removed from the text could stay
        // in the list.
        AlbumIds.Clear();
        AlbumView.SetupMultiGrpIdList(text, AlbumIds);
        if (EditGroupSelections(LibraryIndex->GetAlbums(), AlbumIds, true,
                                QStringLiteral("Select the albums to add the images to."))) {
            EditSelAlbums->setText(AlbumView.GetAlbumListFromIdList(AlbumIds));
        }
        // Runs after a cancelled choice too, since the typed text may name other albums than
        // before.
        AlbumView.SetupColorForAlbum(*EditSelAlbums);
    });
}

void TFormImportWizard::LblSelectDestAlbumClick() {
    CvGuard("FormImportWizard.LblSelectDestAlbumClick: ", [&] {
        // The dialog works on a local copy, so DestGroup changes only when the choice is
        // confirmed.
        TCvGroup* group = DestGroup;
        if (EditGroupSelection(LibraryIndex->GetAlbums(),
                               QStringLiteral("Select album to create folders within."),
                               QStringLiteral("Select destination"), group)) {
            DestGroup = group;
        }
        // The whole link is written again, since setText replaces the markup too. A null DestGroup
        // shows as <Albums>; escaping keeps that, and album names with special characters,
        // readable.
        LblSelectDestAlbum->setText(
            QStringLiteral("<a href=\"#\">Destination = %1</a>")
                .arg((DestGroup ? DestGroup->Name : QStringLiteral("<Albums>")).toHtmlEscaped()));
    });
}

// ---- Entry routines ------------------------------------------------------------------------------

namespace {

// Runs one wizard from creation to destruction for all entry routines. The view's background tasks
// are stopped while the form exists and started again on both ways out. The result is true when
// the dialog was accepted, which includes closing it after an import has run.
bool RunWizard(const char* prefix, TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent,
               int mode, TImportDevice* device, TCvGroup* group, const QString& folder,
               const QStringList& selected) {
    return CvGuard(prefix, [&] {
        auto form = std::make_unique<TFormImportWizard>(view, prompter, parent);
        gWizard = form.get();
        view.StopAllBackgroundTasks();
        bool ok = false;
        try {
            form->SetupImport(mode, group, device, folder);
            // Must come before FormActivate: a folder import reads the list there to choose its
            // default option.
            form->SelectedFiles = selected;
            form->FormActivate();
            ok = form->exec() == QDialog::Accepted;
        } catch (...) {
            // The same clean-up as on the normal way out, after which the error goes on to the
            // guard.
            form.reset();
            gWizard = nullptr;
            view.RestartAllBackgroundTasks();
            throw;
        }
        // The form goes first, because its destructor ends its own decoders; only then do the
        // view's tasks start again.
        form.reset();
        gWizard = nullptr;
        view.RestartAllBackgroundTasks();
        return ok;
    });
}

} // namespace

// Mode 0 opens the intro page, where the user's choice then sets the real mode.
bool StartImportWizard(TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent) {
    return RunWizard("StartImportWizard : ", view, prompter, parent, 0, nullptr, nullptr, QString(), {});
}

// An empty folder is allowed: the wizard then begins with the page that asks for one.
bool StartImportWizardForPath(TFormAlbumView& view, TLibraryPrompter& prompter, const QString& folder,
                              const QStringList& selectedFiles, QWidget* parent) {
    return RunWizard("StartImportWizardForPath : ", view, prompter, parent, 1, nullptr, nullptr, folder,
                     selectedFiles);
}

bool StartImportWizardForDataFile(TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent) {
    return RunWizard("StartImportWizardForDataFile : ", view, prompter, parent, 3, nullptr, nullptr,
                     QString(), {});
}

// The wizard keeps only the device's address. That is enough, because the call returns after the
// dialog has closed and the form is destroyed.
bool StartImportWizardForDevice(TFormAlbumView& view, TLibraryPrompter& prompter, TImportDevice& device,
                                TCvGroup* group, QWidget* parent) {
    return RunWizard("StartImportWizardForDevice : ", view, prompter, parent, 4, &device, group, QString(),
                     {});
}

// Mode 2 passes over the intro page and opens on the web startup page.
bool StartImportWizardForCorvane(TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent) {
    return RunWizard("StartImportWizardForCorvane : ", view, prompter, parent, 2, nullptr, nullptr, QString(),
                     {});
}
