// The Internet pages of the preferences dialog (the online service, e-mail, shopping), the
// enabling rules of every page, and Apply's pass over the library's pictures.
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/FormPrefs.h"
#include "admin/FormPrefsParts.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

using namespace prefsparts;

namespace {
// An entry's position is what gets stored: ApplyInternetPages saves 1 plus the index in
// ShrinkType, so "800x600" at index 2 becomes 3. Inserting or reordering entries changes the
// meaning of values already saved in the preferences and in the pictures.
const QStringList& WebSizes() {
    static const QStringList list{"No reduction", "640x480",   "800x600",   "1024x768",
                                  "1280x1024",    "1600x1200", "2048x1536", "2560x1920"};
    return list;
}
} // namespace

// Only creates the controls and leaves them empty. ShowInternetPages loads them from AmPrefs,
// ApplyInternetPages reads them back, and SetupEnabledFlds greys out those that do not apply.
QWidget* TFormPrefs::BuildSync() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* comm = Group(layout, QStringLiteral("Communication Setup"));
    RbProxyAuto = new QRadioButton(QStringLiteral("Use default browser settings"));
    RbProxyDisable = new QRadioButton(QStringLiteral("Do not use a proxy"));
    RbProxyManual = new QRadioButton(QStringLiteral("Use manual proxy settings"));
    for (QRadioButton* button : {RbProxyAuto, RbProxyDisable, RbProxyManual}) {
        comm->addWidget(button);
    }
    EditProxyHost = new QLineEdit;
    EditProxyPort = new QLineEdit;
    Row(comm, QStringLiteral("Host"), EditProxyHost);
    Row(comm, QStringLiteral("Port"), EditProxyPort);
    SpinRetries = Spin(0, 10);
    Row(comm, QStringLiteral("Number of Retries"), SpinRetries);
    // The index is stored directly as HttpMethod, so the order of these entries must stay as it
    // is.
    CbHttpMethod = Combo({"Post", "Put", "Put using Chunks"});
    Row(comm, QStringLiteral("HTTP transfer method"), CbHttpMethod);
    QVBoxLayout* other = Group(layout, QStringLiteral("Other"));
    ChkDebugSync = Check(other, QStringLiteral("Display additional tooltip info"));
    ChkAutoSelPC = Check(other, QStringLiteral("Auto-select PC Updates"));
    ChkAutoSelWeb = Check(other, QStringLiteral("Auto-select Web Updates"));
    QVBoxLayout* web = Group(layout, QStringLiteral("Default Compression"));
    ChkReduceWeb = Check(web, QStringLiteral("Reduce picture on web (JPEG)"));
    CbReduceTo = Combo(WebSizes());
    // The label is kept so that SetupEnabledFlds can grey it together with its combo box.
    LblReduceTo = Row(web, QStringLiteral("Reduce to"), CbReduceTo);
    CbWebCompress = Combo(JpegQualities());
    LblWebCompress = Row(web, QStringLiteral("Compression"), CbWebCompress);
    ChkChangeAll = Check(web, QStringLiteral("Change all current values"));
    layout->addStretch();
    return page;
}

QWidget* TFormPrefs::BuildEmail() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* jpeg = Group(layout, QStringLiteral("JPEG Compression Level"));
    SpinEmailCompress = Spin(0, 100);
    Row(jpeg, QStringLiteral("Amount"), SpinEmailCompress);
    SliderEmail = new QSlider(Qt::Horizontal);
    // The range must match that of SpinEmailCompress. The two controls copy each other's value,
    // and a narrower one would clamp what the other sends and pass the clamped number back.
    SliderEmail->setRange(0, 100);
    SliderEmail->setTickInterval(5);
    SliderEmail->setTickPosition(QSlider::TicksBelow);
    auto* slider = new QHBoxLayout;
    slider->addWidget(new QLabel(QStringLiteral("Most Compression")));
    slider->addWidget(SliderEmail, 1);
    slider->addWidget(new QLabel(QStringLiteral("Best Quality")));
    jpeg->addLayout(slider);
    QVBoxLayout* servers = Group(layout, QStringLiteral("SMTP Mail Servers"));
    ListSmtp = new QListWidget;
    servers->addWidget(ListSmtp);
    BtnEditServers = new QPushButton(QStringLiteral("Edit Servers..."));
    servers->addWidget(BtnEditServers);
    ChkResolveNames = Check(layout, QStringLiteral("Use MAPI to resolve recipient names"));
    // The mail program (xdg-email) resolves no names.
    ChkResolveNames->hide();
    layout->addStretch();
    // The two connections form a loop that ends by itself, because Qt emits valueChanged only on a
    // real change. Setting the spin box to 80 moves the slider to 80, which sets the spin box to
    // the 80 it already has, and nothing more is sent.
    connect(SpinEmailCompress, &QSpinBox::valueChanged, SliderEmail, &QSlider::setValue);
    connect(SliderEmail, &QSlider::valueChanged, SpinEmailCompress, &QSpinBox::setValue);
    // The mail-account setup comes with sending by e-mail; until then the button is disabled.
    BtnEditServers->setEnabled(bool(PrefsHost().EditMailServers));
    // A disabled button sends no clicks, so EditMailServers is called here without a test. The
    // test above runs once, when the page is built, so a host has to set the callback before then.
    // The account list is read again afterwards because the editor may have changed it.
    connect(BtnEditServers, &QPushButton::clicked, this, [this] {
        PrefsHost().EditMailServers();
        ListSmtp->clear();
        if (PrefsHost().MailAccounts) {
            ListSmtp->addItems(PrefsHost().MailAccounts());
        }
    });
    return page;
}

QWidget* TFormPrefs::BuildShop() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Qt makes radio buttons exclusive among those with the same parent. The separate crop and
    // finish widgets keep the two pairs independent; with one shared parent, choosing a finish
    // would clear the crop or fit choice.
    auto* crop = new QWidget;
    auto* cropLayout = new QVBoxLayout(crop);
    RbCrop = new QRadioButton(QStringLiteral("Crop images"));
    RbFit = new QRadioButton(QStringLiteral("Fit images"));
    cropLayout->addWidget(RbCrop);
    cropLayout->addWidget(RbFit);
    auto* finish = new QWidget;
    auto* finishLayout = new QVBoxLayout(finish);
    RbGlossy = new QRadioButton(QStringLiteral("Glossy finish"));
    RbMatte = new QRadioButton(QStringLiteral("Matte finish"));
    finishLayout->addWidget(RbGlossy);
    finishLayout->addWidget(RbMatte);
    layout->addWidget(crop);
    layout->addWidget(finish);
    ChkPrintEnhance = Check(layout, QStringLiteral("Use <Tag=PrintEnhance> "));
    layout->addStretch();
    return page;
}

void TFormPrefs::ShowInternetPages() {
    const TAmPrefs& p = *AmPrefs;
    (p.ProxyAuto ? RbProxyAuto : p.ProxyDisable ? RbProxyDisable : RbProxyManual)->setChecked(true);
    EditProxyHost->setText(p.ProxyHost);
    // A port of 0 shows as an empty field, and ApplyInternetPages turns an empty field back into
    // 0.
    EditProxyPort->setText(p.ProxyPort > 0 ? QString::number(p.ProxyPort) : QString());
    // The spin box clamps to its range of 0 to 10, so a stored 15 shows as 10 and is saved as 10
    // on Apply.
    SpinRetries->setValue(p.NumRetries);
    // A stored method outside the list leaves the combo box without a selection.
    // ApplyInternetPages then skips the field, so the stored value survives.
    SetIndexInRange(*CbHttpMethod, p.HttpMethod);
    ChkDebugSync->setChecked(p.DebugSync);
    ChkAutoSelPC->setChecked(p.AutoSelPC);
    ChkAutoSelWeb->setChecked(p.AutoSelWeb);
    CvGuard("FormPrefs.SetupWebShrinkFields: ", [&] {
        ChkReduceWeb->setChecked(p.ShrinkType != 0);
        // ShrinkType 0 means that reduction is off. The combo boxes still get starting values, "No
        // reduction" and 65, for a user who ticks the box.
        if (p.ShrinkType == 0) {
            CbReduceTo->setCurrentIndex(0);
            CbWebCompress->setCurrentIndex(2);
        } else {
            // Undoes the 1 that ApplyInternetPages adds: 3 selects index 2, "800x600". A value
            // past the last entry, such as 9, selects nothing, and Apply then stores reduction as
            // off.
            SetIndexInRange(*CbReduceTo, p.ShrinkType - 1);
            // A quality that is not in the list, such as 72, falls back to entry 5, which is 80.
            CbWebCompress->setCurrentIndex(QualityIndex(p.WebCompress, 5));
        }
    });
    // This box is not a stored preference, so it starts clear each time the pages are shown and
    // one request to change the pictures does not carry over to the next.
    ChkChangeAll->setChecked(false);

    SpinEmailCompress->setValue(p.EmailCompress);
    ListSmtp->clear();
    try {
        if (PrefsHost().MailAccounts) {
            ListSmtp->addItems(PrefsHost().MailAccounts());
        }
    } catch (const std::exception&) {
        // The account list is only shown; a failure to read it leaves it empty.
    }
    ChkResolveNames->setChecked(p.EmailResolveNames);

    (p.ShopCrop ? RbCrop : RbFit)->setChecked(true);
    (p.ShopGlossy ? RbGlossy : RbMatte)->setChecked(true);
    ChkPrintEnhance->setChecked(p.Brightquill);
}

void TFormPrefs::ApplyInternetPages() {
    TAmPrefs& p = *AmPrefs;
    // Manual has no flag of its own: it is the case where ProxyAuto and ProxyDisable are both
    // false. When showing, ProxyAuto wins if both are set.
    p.ProxyAuto = RbProxyAuto->isChecked();
    p.ProxyDisable = RbProxyDisable->isChecked();
    p.ProxyHost = EditProxyHost->text();
    bool number = false;
    // toInt reports failure for empty or non-numeric text, and the port is then stored as 0. The
    // host and port are saved whichever proxy choice is made, so manual settings are kept while
    // another choice is active.
    const int port = EditProxyPort->text().toInt(&number);
    p.ProxyPort = number ? port : 0;
    p.NumRetries = SpinRetries->value();
    if (CbHttpMethod->currentIndex() >= 0) {
        p.HttpMethod = CbHttpMethod->currentIndex();
    }
    p.DebugSync = ChkDebugSync->isChecked();
    p.AutoSelPC = ChkAutoSelPC->isChecked();
    p.AutoSelWeb = ChkAutoSelWeb->isChecked();
    // Reduction counts as on only if a size is also selected. With the box ticked and no
    // selection, both values below become 0, just as with the box clear.
    const bool reduce = ChkReduceWeb->isChecked() && CbReduceTo->currentIndex() >= 0;
    // The added 1 keeps "No reduction" at index 0, stored as 1, apart from 0 for the box being
    // clear.
    p.ShrinkType = reduce ? quint8(1 + CbReduceTo->currentIndex()) : 0;
    // The list runs from 55 in steps of 5, so index 4 gives 55 + 20 = 75. With no selection, max
    // turns -1 into 0 and the result is 55.
    p.WebCompress = reduce ? 55 + 5 * std::max(0, CbWebCompress->currentIndex()) : 0;
    p.EmailCompress = SpinEmailCompress->value();
    p.EmailResolveNames = ChkResolveNames->isChecked();
    p.ShopCrop = RbCrop->isChecked();
    p.ShopGlossy = RbGlossy->isChecked();
    p.Brightquill = ChkPrintEnhance->isChecked();
}

// Reads its values from AmPrefs and not from the controls, so ApplyInternetPages has to store the
// new settings before this runs. The PDF and metadata steps do not depend on changeAll.
void TFormPrefs::ApplyToPictures(bool changeAll) {
    // The Library callback may be unset or may return null; either way there are no pictures to go
    // through.
    TCvIndexFile* library = PrefsHost().Library ? PrefsHost().Library() : nullptr;
    if (!library) {
        return;
    }
    const TAmPrefs& p = *AmPrefs;
    TPictList& picts = library->GetPictList();
    for (int i = 0; i < picts.Count(); ++i) {
        TPict* pict = picts.GetPict(i);
        if (IsPdfFile(pict->FileName())) {
            // The deleted mark of a PDF follows the ShowPDF preference: off sets the mark, on
            // clears it.
            pict->SetDeleted(!p.ShowPDF);
            pict->SetModified(true);
        }
        // Only published pictures whose values differ are touched. One already at compression 75
        // and reduction 3 is left alone when the preferences hold 75 and 3, and so is not marked
        // modified here.
        if (changeAll && pict->Data.published != 0 &&
            (pict->Data.web_compression != p.WebCompress || pict->Data.web_reduce != p.ShrinkType)) {
            pict->SetWebCompression(p.WebCompress);
            pict->SetWebReduce(p.ShrinkType);
            pict->SetModified(true);
        }
        // Queues only pictures that already ask for an update, and only if the automatic update is
        // on and the host supplies a queue.
        if (PicSettings->psAutoUpdateMetadata && pict->exif_upd_req && PrefsHost().QueueMetadataUpdate) {
            PrefsHost().QueueMetadataUpdate(pict);
        }
    }
}

// ---- Enabling rules ---------------------------------------------------------------------------

void TFormPrefs::ConnectEnablingRules() {
    // These buttons belong to several pages, so the pages must be built before this runs. The
    // toggled signal also fires when code changes a check mark, so loading the preferences updates
    // the enabled states too. It does not fire when the state stays the same; SetupEnabledFlds has
    // to be called directly for that.
    QAbstractButton* governing[] = {
        ChkToolFilename,   ChkOnlySelected, ChkSSUseFilter, ChkFSFilter,   ChkSSUseTrans, ChkScnTrans,
        ChkExternalThumbs, ChkImpDates,     ChkExpDates,    ChkImpCaption, ChkExpCaption, RbBuiltInEditor,
        RbExternalEditor,  RbProxyAuto,     RbProxyDisable, RbProxyManual, ChkReduceWeb,  ChkWic};
    for (QAbstractButton* button : governing) {
        connect(button, &QAbstractButton::toggled, this, [this] { SetupEnabledFlds(); });
    }
    // Clearing the file name box also clears ChkToolExt. Greying it alone would leave it checked.
    connect(ChkToolFilename, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            ChkToolExt->setChecked(false);
        }
    });
    // Raises the seconds to at least 5 when external thumbnails are switched on: 2 becomes 5,
    // while 8 stays. Switching them off does not bring the old number back.
    connect(ChkExternalThumbs, &QCheckBox::toggled, this, [this](bool on) {
        if (on && SpinVideoSecs->value() < 5) {
            SpinVideoSecs->setValue(5);
        }
    });
}

// Works out each state afresh from the current check marks and keeps nothing between calls, so it
// can run at any time and in any order once the pages are built.
void TFormPrefs::SetupEnabledFlds() {
    CvGuard("FormPrefs.SetupExifEnabledFlds: ", [&] {
        ChkToolExt->setEnabled(ChkToolFilename->isChecked());
        ChkThumbSubs->setEnabled(ChkOnlySelected->isChecked());
        CbSSFilter->setEnabled(ChkSSUseFilter->isChecked());
        // The CbFSFilter pair is enabled by either filter box, whereas CbSSFilter depends on
        // ChkSSUseFilter alone.
        const bool fsFilter = ChkFSFilter->isChecked() || ChkSSUseFilter->isChecked();
        LblFSFilter->setEnabled(fsFilter);
        CbFSFilter->setEnabled(fsFilter);
        // The list type is spelled out because the pointers have different classes, and a plain
        // braced list could not settle on one element type.
        for (QWidget* control :
             std::initializer_list<QWidget*>{LblSSEffect, CbSSEffect, LblSSTransDelay, SpinSSTransDelay}) {
            control->setEnabled(ChkSSUseTrans->isChecked());
        }
        for (QWidget* control : std::initializer_list<QWidget*>{LblScnEffect, CbScnEffect, LblScnTransDelay,
                                                                SpinScnTransDelay}) {
            control->setEnabled(ChkScnTrans->isChecked());
        }
        SpinVideoSecs->setEnabled(ChkExternalThumbs->isChecked());
        for (QWidget* control :
             std::initializer_list<QWidget*>{ListImportDates, BtnImportDateUp, BtnImportDateDown}) {
            control->setEnabled(ChkImpDates->isChecked());
        }
        ListExportDates->setEnabled(ChkExpDates->isChecked());
        LblCompression->setEnabled(RbBuiltInEditor->isChecked());
        CbFixCompress->setEnabled(RbBuiltInEditor->isChecked());
        LblEditorTool->setEnabled(RbExternalEditor->isChecked());
        CbEditorTool->setEnabled(RbExternalEditor->isChecked());
        EditProxyHost->setEnabled(RbProxyManual->isChecked());
        EditProxyPort->setEnabled(RbProxyManual->isChecked());
        for (QWidget* control :
             std::initializer_list<QWidget*>{LblReduceTo, CbReduceTo, LblWebCompress, CbWebCompress}) {
            control->setEnabled(ChkReduceWeb->isChecked());
        }
        EditWicExt->setEnabled(ChkWic->isChecked());
    });
}
