// The picture property pane: which picture it shows, its pages, and applying the edits.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/RatingChanger.h"
#include "controls/viewer/PicViewer.h"
#include "platform/pdf/PdfDocControl.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

// ---- Showing a picture ---------------------------------------------------------------------------

void TFormObjectPropPicture::ShowPic(TPict* pict, TCvIndexFile* library) {
    PlainGuard("FormObjectPropPicture.ShowPic: ", [&] {
        // Showing the same picture again does nothing; CurPictureChanged is the way to force a
        // refill. During an apply the call is ignored, because the apply still works on FCurPict.
        if (pict == FCurPict || FApplying) {
            return;
        }
        // Must run before FCurPict, FLibrary and FReadOnly change: the editors still hold the old
        // picture's values, and the apply depends on the old picture's read-only state.
        ApplyFinalChanges(false);
        // The album tree belongs to one library and is kept while the pictures come from the same
        // one.
        if (library != FLibrary) {
            FAlbumTreeBuilt = false;
        }
        FCurPict = pict;
        FLibrary = library;
        FMetadataLoaded = false;
        FAlbumTabReady = false;
        // Read-only when the library is, or when the picture is not online. With no picture this
        // is false, which is why SetupEditable tests FCurPict as well.
        FReadOnly = pict && ((IsLibraryReadOnly && IsLibraryReadOnly()) || !pict->FOnline);
        // Needed even after the apply above, which returns early for a read-only picture without
        // clearing the flags.
        ClearChangeFlags();
        FillPage(FCurPage);
        FWaitingFile = pict ? pict->FileName() : QString();
        // Starting a running QTimer begins its interval anew, so stepping quickly through pictures
        // puts the preview off, and FWaitingFile then names the latest one.
        TimerPreview->start();
        FormResize();
    });
}

void TFormObjectPropPicture::CurPictureChanged() {
    PlainGuard("FormObjectPropPicture.CurPictureChanged: ", [&] {
        if (FApplying) {
            return;
        }
        FMetadataLoaded = false;
        TPict* pict = FCurPict;
        // The edits typed so far stay pending: the apply when the picture is left still tells
        // the host, which writes them into the file.
        const bool changed = FChanged, refresh = FRefreshSmartAlbums, write = FWriteMetadata;
        // This does two things: ShowPic no longer sees the same picture and returns, and its
        // ApplyFinalChanges finds no picture, so the outdated editor texts are not written over
        // the new values.
        FCurPict = nullptr;
        ShowPic(pict, FLibrary);
        // ShowPic has cleared the flags. They are restored only if it really took the picture up
        // again.
        if (pict && FCurPict == pict) {
            FChanged = changed;
            FRefreshSmartAlbums = refresh;
            FWriteMetadata = write;
        }
    });
}

// Drops the picture without applying anything. To keep the edits, go through
// ApplyChangesAndResetToNothing, which applies them first.
void TFormObjectPropPicture::ClearPic() {
    try {
        FreeVideoPreview();
        Viewer->setVisible(false);
        // The document stays loaded in its control for the next PDF, but not on show.
        if (FDocControl) {
            FDocControl->setVisible(false);
        }
        FPreviewedFile.clear();
        // ApplyFinalChanges dereferences FCurPict after the page has been saved, so the pointer
        // must survive a call that arrives in the middle of an apply.
        if (!FApplying) {
            FCurPict = nullptr;
        }
    } catch (...) {
        AddCaughtToLog(QStringLiteral("FormObjectPropPicture.ClearPic: "));
    }
}

void TFormObjectPropPicture::ApplyChangesAndResetToNothing() {
    PlainGuard("FormObjectPropPicture.ApplyChangesAndResetToNothing: ", [&] {
        if (FCurPict) {
            ApplyFinalChanges(false);
        }
        ClearPic();
    });
}

// ---- Pages -----------------------------------------------------------------------------------------

void TFormObjectPropPicture::ShowPage(int page, bool activate) {
    try {
        if (page < pgGeneral || page > pgAlbums) {
            return;
        }
        // If the page is already current, setCurrentIndex would signal no change and nothing would
        // be filled, so the else branch fills it directly. With activate false the page is filled
        // without being brought to the front.
        if (activate && PageControl->currentIndex() != page) {
            PageControl->setCurrentIndex(page); // applies the page left and fills this one
        } else {
            FillPage(page);
        }
    } catch (...) {
        AddCaughtToLog(QStringLiteral("FormObjectPropPicture.ShowPage: "));
    }
}

void TFormObjectPropPicture::PageChanged(int page) {
    if (page == FCurPage) {
        return;
    }
    // The page left is applied with an immediate write, so that the Metadata page, which reads
    // the file again, shows the new values.
    ApplyFinalChanges(true);
    // Set after the apply, because ApplyFinalChanges uses FCurPage to decide which page's editors
    // to save. The other way round it would save the page being entered.
    FCurPage = page;
    PlainGuard("FormObjectPropPicture.PageControlChange: ", [&] { FillPage(page); });
}

void TFormObjectPropPicture::FillPage(int page) {
    switch (page) {
    case pgGeneral:
        ShowPageGeneral();
        break;
    case pgFile:
        ShowPageFile();
        break;
    case pgMetadata:
        SetupMetaDataForDisplay();
        break;
    case pgAlbums:
        SetupAlbumTab();
        break;
    default:
        break;
    }
}

// ---- Changes and applying them -----------------------------------------------------------------------

void TFormObjectPropPicture::UserChangedSomething(bool refreshSmartAlbums, bool writeMetadata) {
    // Filling the editors by code fires the same change signals as typing; those must not count as
    // edits.
    if (FFilling) {
        return;
    }
    FChanged = true;
    // The flags add up until the next apply: a later change that needs no refresh or metadata
    // write does not cancel an earlier one that does.
    FRefreshSmartAlbums = FRefreshSmartAlbums || refreshSmartAlbums;
    if (writeMetadata) {
        FWriteMetadata = true;
        // The metadata texts read earlier will be out of date after the write, so they have to be
        // read again.
        FMetadataLoaded = false;
    }
    if (OnUserChangedSomething) {
        OnUserChangedSomething(FCurPict, writeMetadata);
    }
}

void TFormObjectPropPicture::ClearChangeFlags() {
    FChanged = false;
    FRefreshSmartAlbums = false;
    FWriteMetadata = false;
    FAlbumTreeClicked = false;
}

void TFormObjectPropPicture::ApplyStep(const char* step, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        // One step's failure must not cost the others their edits.
        AddCaughtToLog(QStringLiteral("Problem with ObjectPropPicture: ") + QLatin1String(step) +
                       QStringLiteral(": "));
    }
}

// Collects the edits of the current page and hands the picture to the host through OnSaveChanges.
// One page is enough because PageChanged applies a page when it is left. With writeNow the record
// is marked for an immediate write.
void TFormObjectPropPicture::ApplyFinalChanges(bool writeNow) {
    if (FApplying || FReadOnly || !FCurPict) {
        return;
    }
    // Held during the whole apply, so that calls coming back from the host cannot start a second
    // apply, switch the picture or clear it.
    FApplying = true;
    try {
        if (FCurPage == pgGeneral) {
            ApplyGeneralPage();
        } else if (FCurPage == pgAlbums) {
            ApplyStep("SaveAlbumSettings", [this] { SaveAlbumSettings(); });
        }
        // Tested after the page step, so that a change reported during that step still counts. A
        // change made outside these two pages, such as a rating, is passed on here too.
        if (FChanged && OnSaveChanges) {
            FCurPict->FWriteNow = writeNow;
            OnSaveChanges(FCurPict, FWriteMetadata, FRefreshSmartAlbums);
        }
    } catch (...) {
        // The edits stay in the record; the next apply or the periodic save takes them.
        AddCaughtToLog(QStringLiteral("Problem with ObjectPropPicture: ApplyFinalChanges: "));
    }
    // Reached after a failure as well, since the catch above does not rethrow; otherwise FApplying
    // would stay set and block later calls to ShowPic.
    ClearChangeFlags();
    FApplying = false;
}

// ---- Outside calls -----------------------------------------------------------------------------------

void TFormObjectPropPicture::ChangeRating(int rating) {
    PlainGuard("FormObjectPropPicture.ChangeRating: ", [&] {
        // The control follows in any case; the record and the flags change only if there is a
        // picture whose rating differs.
        RatingCtl->SetRating(rating);
        if (!FCurPict || FFilling || FCurPict->GetRating() == rating) {
            return;
        }
        FCurPict->SetRating(rating);
        UserChangedSomething(true, true);
    });
}

void TFormObjectPropPicture::RefreshAlbumTab() {
    PlainGuard("FormObjectPropPicture.RefreshAlbumTab: ", [&] {
        // The tree is marked as out of date and rebuilt at once only if the Albums page is
        // showing. Otherwise that waits until FillPage opens the page.
        FAlbumTreeBuilt = false;
        if (FCurPage == pgAlbums) {
            SetupAlbumTab();
        }
    });
}

void TFormObjectPropPicture::AlbumTreeChanged() {
    PlainGuard("FormObjectPropPicture.AlbumTreeChanged: ", [&] {
        // Pending edits are saved while the tree is still the one the user worked on, before the
        // refresh has it set up again.
        ApplyFinalChanges(false);
        RefreshAlbumTab();
    });
}

// ---- Look and layout ---------------------------------------------------------------------------------

void TFormObjectPropPicture::SetupEditable() {
    const bool editable = FCurPict && !FReadOnly;
    const QPalette standard = palette();
    const auto setupFld = [&](QWidget* field, bool canEdit) {
        // Text fields become read-only rather than disabled, so their text can still be selected
        // and copied. Other controls have no such mode and are disabled.
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->setReadOnly(!canEdit);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
            memo->setReadOnly(!canEdit);
        } else {
            field->setEnabled(canEdit);
        }
        QPalette colours = field->palette();
        // The colours come from the pane's own palette and not from the field's, which an earlier
        // call may have changed already. A locked field takes on the window colour.
        colours.setColor(QPalette::Base, standard.color(canEdit ? QPalette::Base : QPalette::Window));
        field->setPalette(colours);
    };
    for (QWidget* field :
         std::initializer_list<QWidget*>{MemoCaption, EditDate, EditTime, MemoComment, EditAuthor,
                                         EditCopyright, MemoKeywords, CbResize, CbCompress}) {
        setupFld(field, editable);
    }
    // Locked in every state, even for a picture that can be edited.
    setupFld(EditAutoTags, false);
    // The calendar and the keyword link also need the host's callback; without it they stay off.
    BtnCalendar->setEnabled(editable && ChooseDate != nullptr);
    RatingCtl->setEnabled(editable);
    SetLink(LinkSelectKeywords, QStringLiteral("Click to select"), editable && SelectKeywords != nullptr);
    for (QRadioButton* rb : {RbNotPub, RbPublic, RbPrivate}) {
        rb->setEnabled(editable);
    }
}

void TFormObjectPropPicture::FixScheme(const TObjectPropScheme& scheme) {
    PlainGuard("FormObjectPropPicture.FixScheme: ", [&] {
        // The selectors go by object name, so the rule does not spread to the child widgets of the
        // headers. The colour of the top border must follow the border shorthand, which would
        // otherwise overwrite it.
        const QString header =
            QStringLiteral("#PanelHeader, #PreviewHeader { background: qlineargradient(x1:0, y1:0, "
                           "x2:0, y2:1, stop:0 %1, stop:1 %2); border: 1px solid %3; "
                           "border-top-color: %4; }")
                .arg(scheme.HeaderStart.name(), scheme.HeaderStop.name(), scheme.Border.name(),
                     scheme.BorderHighlight.name());
        LabelTitle->parentWidget()->setStyleSheet(header);
        PreviewHeader->setStyleSheet(header);
        PreviewSplitter->setStyleSheet(
            QStringLiteral("QSplitter::handle { background: %1; }").arg(scheme.Splitter.name()));
        // The fields hold colours copied from the palette, so they have to be set again when the
        // scheme changes.
        SetupEditable();
    });
}

void TFormObjectPropPicture::FormResize() {
    // The three memos share what the bottom panel leaves of the page.
    const int labelHeight = LabelCaption->sizeHint().height();
    const int available = ScrollGeneral->viewport()->height() - PanelBottom->sizeHint().height() - 10;
    // With a viewport of 600, a bottom panel of 200 and a label of 15, 390 pixels are left and
    // each memo gets 130 - 15 - 8 = 107. In a low window the result can turn negative, so 21 is
    // the least height.
    const int memoHeight = std::max(21, available / 3 - labelHeight - 8);
    for (QPlainTextEdit* memo : {MemoCaption, MemoComment, MemoKeywords}) {
        memo->setFixedHeight(memoHeight);
    }
}

void TFormObjectPropPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

bool TFormObjectPropPicture::eventFilter(QObject* watched, QEvent* event) {
    // Keywords are saved when the memo loses the focus, not on each keystroke. The event is only
    // observed and goes on to the memo, which needs it for its own focus handling.
    if (watched == MemoKeywords && event->type() == QEvent::FocusOut) {
        PlainGuard("FormObjectPropPicture.MemoKeywordsExit: ", [&] { SaveKeywordSettings(); });
    }
    return QWidget::eventFilter(watched, event);
}
