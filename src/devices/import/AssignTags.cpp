#include "devices/import/AssignTags.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/properties/KeywordHistory.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Points at a dialog on the stack of AssignTagsToPics, so it is set only around exec and must not
// be kept by those who read it.
TFormAssignTags* gAssignTags = nullptr;

QLabel* TagsLink(const QString& text, QWidget* parent) {
    // The text is escaped because the label shows HTML. The placeholder target is enough to make
    // the label emit linkActivated.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setEnabled(false);
    return label;
}

} // namespace

TFormAssignTags* FormAssignTags() {
    return gAssignTags;
}

// Keeps references to the album view and the prompter, so both must outlive the dialog. Both pages
// are built here whatever the mode; FormShow picks between them.
TFormAssignTags::TFormAssignTags(TFormAlbumView& albumView, TLibraryPrompter& prompter, QWidget* parent)
    : QDialog(parent), AlbumView(albumView), Prompter(prompter) {
    setObjectName(QStringLiteral("FormAssignTags"));
    setWindowTitle(QStringLiteral("Assign Tags"));
    auto* root = new QVBoxLayout(this);
    nbPostScanWizard = new QStackedWidget(this);
    root->addWidget(nbPostScanWizard);

    pcSelectTags = new QWidget(nbPostScanWizard);
    pcSelectTags->setObjectName(QStringLiteral("pcSelectTags"));
    auto* tags = new QVBoxLayout(pcSelectTags);
    tags->addWidget(
        new QLabel(QStringLiteral("Select the tags you want to assign to the images."), pcSelectTags));
    // Builds one row: a check box that enables its edit field and, where link is given, the label
    // that opens a picker. The new widgets are stored in the members passed by reference.
    const auto row = [&](QCheckBox*& box, const QString& caption, QLineEdit*& edit, QLabel** link,
                         const QString& linkText) {
        box = new QCheckBox(caption, pcSelectTags);
        edit = new QLineEdit(pcSelectTags);
        edit->setEnabled(false);
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        line->addWidget(edit, 1);
        QLabel* linkLabel = nullptr;
        if (link) {
            linkLabel = *link = TagsLink(linkText, pcSelectTags);
            line->addWidget(linkLabel);
        }
        tags->addLayout(line);
        // The handler outlives this call, so it captures copies of the widget pointers and not the
        // reference parameters.
        QLineEdit* target = edit;
        connect(box, &QCheckBox::toggled, this, [target, linkLabel](bool on) {
            target->setEnabled(on);
            if (linkLabel) {
                linkLabel->setEnabled(on);
            }
            if (on) {
                target->setFocus();
            }
        });
    };
    row(cbAddKeywords, QStringLiteral("Add keywords"), EditAddKeywords, &LblSelectKeywords,
        QStringLiteral("Select keywords"));
    row(cbAssignAuthor, QStringLiteral("Assign author"), EditAuthor, nullptr, QString());
    row(cbAssignCopyright, QStringLiteral("Assign copyright"), EditCopyright, nullptr, QString());
    row(cbAddToAlbums, QStringLiteral("Add to albums"), EditSelAlbums, &LblSelectAlbums,
        QStringLiteral("Select albums and groups"));
    tags->addStretch();
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("OK"), pcSelectTags);
    Button1 = new QPushButton(QStringLiteral("Close"), pcSelectTags);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(Button1);
    tags->addLayout(buttons);
    nbPostScanWizard->addWidget(pcSelectTags);

    tsSelectOption = new QWidget(nbPostScanWizard);
    tsSelectOption->setObjectName(QStringLiteral("tsSelectOption"));
    auto* options = new QVBoxLayout(tsSelectOption);
    // Adds an explanation with its button below it, and stores the button in the member passed in.
    const auto option = [&](QPushButton*& button, const QString& caption, const QString& text) {
        auto* label = new QLabel(text, tsSelectOption);
        label->setWordWrap(true);
        options->addWidget(label);
        button = new QPushButton(caption, tsSelectOption);
        options->addWidget(button, 0, Qt::AlignLeft);
    };
    option(BtnScanMore, QStringLiteral("Scan more images"),
           QStringLiteral("Choose this option if you wish to scan more images in the current batch."));
    option(
        BtnDone, QStringLiteral("Done scanning"),
        QStringLiteral("You are done retrieving images from this device and don't wish to assign any tags to "
                       "the images."));
    option(BtnDoneAndAssign, QStringLiteral("Done and Assign..."),
           QStringLiteral("You are done retrieving images from this device and wish to assign tags to all "
                          "displayed images."));
    options->addStretch();
    nbPostScanWizard->addWidget(tsSelectOption);

    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnScanMore, &QPushButton::clicked, this, [this] {
        ScanMore = true;
        accept();
    });
    // Ends like Close, as a rejection, so AssignTagsToPics returns false and no picture is
    // touched.
    connect(BtnDone, &QPushButton::clicked, this, &QDialog::reject);
    // Stays in the same dialog and only turns to the tags page; the pictures change only if OK
    // follows.
    connect(BtnDoneAndAssign, &QPushButton::clicked, this, [this] {
        nbPostScanWizard->setCurrentWidget(pcSelectTags);
        setWindowTitle(QStringLiteral("Assign Tags"));
    });
    connect(LblSelectKeywords, &QLabel::linkActivated, this, [this] { LblSelectKeywordsClick(); });
    connect(LblSelectAlbums, &QLabel::linkActivated, this, [this] { LblSelectAlbumsClick(); });
    connect(EditSelAlbums, &QLineEdit::textChanged, this, [this] {
        // An exception must not escape from a slot into Qt's event handling, and this one runs at
        // each change of the text.
        try {
            AlbumView.SetupColorForAlbum(*EditSelAlbums);
        } catch (...) {
            // Only the underlining of known names is lost; the text stays as typed.
        }
    });
}

// Not tied to Qt's show event: it has to be called by hand, after AskOption is set and before
// exec.
void TFormAssignTags::FormShow() {
    CvGuard("FormAssignTags.FormShow: ", [&] {
        ScanMore = false;
        nbPostScanWizard->setCurrentWidget(AskOption ? tsSelectOption : pcSelectTags);
        setWindowTitle(AskOption ? QStringLiteral("Select an option to continue")
                                 : QStringLiteral("Assign Tags"));
    });
}

void TFormAssignTags::LblSelectKeywordsClick() {
    CvGuard("FormAssignTags.LblSelectKeywordsClick: ", [&] {
        QStringList keywords;
        // Blank entries are dropped and the others trimmed, so "sea, ,sun " gives the picker "sea"
        // and "sun". The field is rewritten only when the picker returns true.
        for (const QString& keyword : EditAddKeywords->text().split(u',')) {
            if (!keyword.trimmed().isEmpty()) {
                keywords << keyword.trimmed();
            }
        }
        if (ShowKeywordHIstory(AlbumView.IndexFile(), keywords)) {
            EditAddKeywords->setText(keywords.join(u','));
        }
    });
}

void TFormAssignTags::LblSelectAlbumsClick() {
    CvGuard("FormAssignTags.LblSelectAlbumsClick: ", [&] {
        const QString text = EditSelAlbums->text();
        AlbumView.VerifyAllMultiAlbumsExist(text);
        // GroupIds is a member that AddMetadata fills too, so it is emptied before the ids for the
        // current text are collected.
        GroupIds.Clear();
        AlbumView.SetupMultiGrpIdList(text, GroupIds);
        if (EditGroupSelections(AlbumView.IndexFile()->GetAlbums(), GroupIds, true,
                                QStringLiteral("Select the albums to add the images to."))) {
            EditSelAlbums->setText(AlbumView.GetAlbumListFromIdList(GroupIds));
        }
    });
}

// Applies the ticked rows to one picture. An unticked row leaves its value alone, while a ticked
// row with an empty field still passes the empty text on. The album text is resolved again for
// each picture, so it does not depend on the picker having been used.
void TFormAssignTags::AddMetadata(TPict& pict) {
    CvGuard("FormAssignTags.AddMetadata: ", [&] {
        if (cbAddKeywords->isChecked()) {
            pict.AddKeywords(EditAddKeywords->text());
        }
        if (cbAssignAuthor->isChecked()) {
            pict.SetAuthor(EditAuthor->text());
        }
        if (cbAssignCopyright->isChecked()) {
            pict.SetCopyright(EditCopyright->text());
        }
        if (cbAddToAlbums->isChecked()) {
            const QString text = EditSelAlbums->text();
            AlbumView.VerifyAllMultiAlbumsExist(text);
            GroupIds.Clear();
            AlbumView.SetupMultiGrpIdList(text, GroupIds);
            TCvAlbums& albums = AlbumView.IndexFile()->GetAlbums();
            for (int i = 0; i < GroupIds.GetCount(); ++i) {
                // An id may name a group or a whole album, so groups are tried first and albums
                // second. An id that matches neither is skipped.
                if (TCvGroup* group = albums.FindGroupById(GroupIds.GetGuid(i))) {
                    TCvAlbum* album = group->Album();
                    // An album's all-group is passed as no group, the same call as for an id that
                    // names the album itself.
                    AlbumView.AddToAlbumAndGroup(&pict, album,
                                                 album && group == album->GetAllGroup() ? nullptr : group);
                } else if (TCvAlbum* album = albums.FindAlbumById(GroupIds.GetGuid(i))) {
                    AlbumView.AddToAlbumAndGroup(&pict, album, nullptr);
                }
            }
        }
        pict.MarkModified();
    });
}

void TFormAssignTags::BtnOkClick() {
    CvGuard("FormAssignTags.BtnOkClick: ", [&] {
        // Checked before anything changes; the dialog stays open so that a row can still be
        // ticked.
        if (!cbAddKeywords->isChecked() && !cbAssignAuthor->isChecked() && !cbAssignCopyright->isChecked() &&
            !cbAddToAlbums->isChecked()) {
            Prompter.ShowMessage(QStringLiteral("Error"),
                                 QStringLiteral("You must select at least one tag to assign."), true, false);
            return;
        }
        Assigned = true;
        for (TPict* pict : Picts) {
            AddMetadata(*pict);
        }
        // Reached only after the loop, so an exception from a picture skips it and the dialog is
        // not accepted.
        accept();
    });
}

bool AssignTagsToPics(TFormAlbumView& albumView, TLibraryPrompter& prompter, bool askOption,
                      const std::vector<TPict*>& picts, QWidget* parent) {
    return CvGuard("AssignTagsToPics: ", [&] {
        TFormAssignTags form(albumView, prompter, parent);
        // The pointers are copied but the pictures stay the caller's, and they must live until the
        // dialog ends.
        form.Picts = picts;
        form.AskOption = askOption;
        form.FormShow();
        gAssignTags = &form;
        const bool ok = form.exec() == QDialog::Accepted;
        gAssignTags = nullptr;
        if (!ok) {
            return false;
        }
        // With askOption, true means only that more scanning was chosen: tagging through "Done and
        // Assign..." and OK leaves ScanMore false, so the result is false although tags were
        // assigned. Without it, OK gives true.
        return askOption ? form.ScanMore : form.Assigned;
    });
}
