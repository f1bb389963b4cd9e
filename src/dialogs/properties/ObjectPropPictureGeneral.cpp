// The picture property pane's General page: filling it, the user's edits and applying them.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/RatingChanger.h"
#include "imaging/PictThumbnailBuild.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int kMaxCommentLength = 2000;

// The Compress list's entry for a stored web quality; qualities the list lacks show entry 2.
int CompressIndexOfQuality(int quality) {
    // Nine entries, 0 to 8, are tried from the top, so if two of them share a quality the lower
    // index wins.
    for (int index = 0; index <= 8; ++index) {
        if (CompressionIndexToQuality(index) == quality) {
            return index;
        }
    }
    return 2;
}

// Shows a value in a text field. A field that already holds it is left alone, so that a refill of
// the picture being typed into keeps the cursor where the next key goes (every key of the caption,
// comment, author and copyright reaches the record at once, so the record holds what the field
// shows); a field with the focus that must change keeps its cursor place.
void ShowText(QPlainTextEdit* memo, const QString& text) {
    if (memo->toPlainText() == text) {
        return;
    }
    const bool typing = memo->hasFocus();
    const int place = memo->textCursor().position();
    memo->setPlainText(text);
    if (typing) {
        QTextCursor cursor = memo->textCursor();
        // characterCount counts the closing paragraph mark too: "abc" gives 4, so the last valid
        // place is 3. A cursor that stood at 10 in a longer text lands at 3 here.
        cursor.setPosition(std::min(place, memo->document()->characterCount() - 1));
        memo->setTextCursor(cursor);
    }
}

void ShowText(QLineEdit* edit, const QString& text) {
    if (edit->text() == text) {
        return;
    }
    const bool typing = edit->hasFocus();
    const int place = edit->cursorPosition();
    edit->setText(text);
    if (typing) {
        // The old place may lie beyond a shorter new text; it is then moved to the text's end.
        edit->setCursorPosition(std::min(place, int(text.size())));
    }
}

// The pointer is looked at on every call, so settings that are set up later are picked up; until
// then the built-in defaults decide what gets exported.
const TPicSettings& PictureSettings() {
    static const TPicSettings defaults;
    return PicSettings ? *PicSettings : defaults;
}

} // namespace

// ---- Filling -----------------------------------------------------------------------------------------

void TFormObjectPropPicture::ShowPageGeneral() {
    PlainGuard("FormObjectPropPicture.ShowPageGeneral: ", [&] {
        // The setters below make the fields emit their change signals; with the flag up the
        // handlers do not write the values back or report a user edit.
        FFilling = true;
        try {
            // The pointer alone does not prove that the picture is the same, as the object may
            // hold another record by now, so the id has to match as well.
            TPict* pict = FCurPict;
            // The keywords, date and time are taken when their field is left: a refill of the
            // same picture while one of them holds typed text keeps that text for the leaving.
            const bool samePict = pict && pict == FFilledPict && pict->Data.picture_id == FFilledId;
            // Must be evaluated before FDateText, FTimeText and FKeywordText are replaced below,
            // since it compares the typed text with what the page showed last.
            const auto pending = [samePict](QWidget* field, const QString& typed, const QString& shown) {
                return samePict && field->hasFocus() && typed != shown;
            };
            const bool keepKeywords = pending(MemoKeywords, MemoKeywords->toPlainText(), FKeywordText);
            const bool keepDate = pending(EditDate, EditDate->text(), FDateText);
            const bool keepTime = pending(EditTime, EditTime->text(), FTimeText);
            ShowText(MemoCaption, pict ? pict->caption : QString());
            ShowText(MemoComment, pict ? pict->comment : QString());
            ShowText(EditAuthor, pict ? pict->author : QString());
            ShowText(EditCopyright, pict ? pict->copyright : QString());
            const TDateTime date = pict ? TDateTime(pict->Data.pict_date) : 0;
            // Updated even when the typed date is kept. The field then differs from FDateText, and
            // that difference is what makes SaveDAteSettings take the typed text later.
            FDateText = date != 0 ? PartialDateToStr(pict->Data.date_accuracy, false, date) : QString();
            FTimeText = TimeOfDayText(date);
            if (!keepDate) {
                ShowText(EditDate, FDateText);
            }
            if (!keepTime) {
                ShowText(EditTime, FTimeText);
            }
            SetupLocationLink();
            RatingCtl->SetRating(pict ? pict->GetRating() : 0);
            LinkVideoFrame->setVisible(pict && IsVideoFile(pict->FileName()));
            SetLink(LinkVideoFrame, QStringLiteral("Select thumbnail for video..."),
                    !FReadOnly && ChooseVideoFrame != nullptr);
            // 0 is not published and 1 is public; any other value shows as private. setChecked
            // does not emit idClicked, so rbChangePublished is not called from here.
            const int published = pict ? pict->Data.published : 0;
            (published == 0 ? RbNotPub : published == 1 ? RbPublic : RbPrivate)->setChecked(true);
            // An out-of-range stored value is shown as the nearest entry: with nine entries, 12
            // selects entry 8.
            CbResize->setCurrentIndex(pict ? std::clamp(int(pict->Data.web_reduce), 0, CbResize->count() - 1)
                                           : 0);
            CbCompress->setCurrentIndex(CompressIndexOfQuality(pict ? pict->Data.web_compression : 0));
            // Needs the radio buttons and CbResize to be set already, because the visibility
            // follows from both. The CbResize handler skips this call during a fill.
            SetupPublishedFields();
            // With a library the memo holds the picture's own keywords and the automatic ones go
            // to the read-only field below. Without a library the record's full keyword text is
            // shown and the automatic field stays empty.
            FKeywordText = pict && FLibrary ? FLibrary->GetPicOwnKeywords(*pict)
                           : pict           ? pict->KeywordsAsString()
                                            : QString();
            if (!keepKeywords) {
                ShowText(MemoKeywords, FKeywordText);
            }
            const QString autoTags = pict && FLibrary ? FLibrary->GetPicAutoKeywords(*pict) : QString();
            EditAutoTags->setText(autoTags);
            EditAutoTags->setToolTip(autoTags);
        } catch (...) {
            // Lowered on failure too; left raised, it would make the handlers ignore the user's
            // edits from then on.
            FFilling = false;
            throw;
        }
        FFilling = false;
        // Recorded after a complete fill, so that the next fill can tell a refresh of the same
        // picture from a switch to another one.
        FFilledPict = FCurPict;
        FFilledId = FCurPict ? FCurPict->Data.picture_id : TGUID();
        SetupEditable();
    });
}

// The link is enabled only if a click can do something: a read-only pane needs both a location and
// a map callback, an editable one just the assign callback, since a missing location can be added.
void TFormObjectPropPicture::SetupLocationLink() {
    if (!FCurPict) {
        SetLink(LinkLocation, QStringLiteral("GPS Location not assigned."), false);
        return;
    }
    const bool located = FCurPict->HasGPSLocation();
    if (FReadOnly) {
        SetLink(LinkLocation,
                located ? QStringLiteral("Click to view GPS location.")
                        : QStringLiteral("No GPS location data."),
                located && DisplayMapLocation != nullptr);
    } else {
        SetLink(LinkLocation,
                located ? QStringLiteral("Click to view/change GPS location.")
                        : QStringLiteral("Click to assign GPS location."),
                AssignLocation != nullptr);
    }
}

// Gives the same numbers as the button ids in PublishGroup and as the record's published field.
int TFormObjectPropPicture::PublishedState() const {
    return RbPublic->isChecked() ? 1 : RbPrivate->isChecked() ? 2 : 0;
}

// Resize appears for published pictures that are not videos. Compress also needs an entry other
// than "Use original file", since an unconverted file has no quality to choose: Public with entry
// 2 shows both lists, Public with entry 0 shows Resize alone.
void TFormObjectPropPicture::SetupPublishedFields() {
    const bool resize = FCurPict && !IsVideoFile(FCurPict->FileName()) && !RbNotPub->isChecked();
    LabelResize->setVisible(resize);
    CbResize->setVisible(resize);
    const bool compress = resize && CbResize->currentIndex() > 0;
    LabelCompress->setVisible(compress);
    CbCompress->setVisible(compress);
}

// ---- Edits -------------------------------------------------------------------------------------------

void TFormObjectPropPicture::ConnectGeneralEdits() {
    // Each edit reaches the record at once through its setter.
    const auto onText = [this](const char* handler, void (TPict::*setter)(const QString&), auto textOf) {
        return [this, handler, setter, textOf] {
            if (!FCurPict || FFilling) {
                return;
            }
            PlainGuard(handler, [&] {
                (FCurPict->*setter)(textOf());
                UserChangedSomething(false, true);
            });
        };
    };
    connect(MemoCaption, &QPlainTextEdit::textChanged, this,
            onText("FormObjectPropPicture.MemoCaptionChange: ", &TPict::SetCaption,
                   [this] { return MemoCaption->toPlainText(); }));
    // Connected ahead of the storing slot below, because Qt calls slots in connection order: a
    // paste that makes 2050 characters is cut to the first 2000 before SetComment sees it.
    connect(MemoComment, &QPlainTextEdit::textChanged, this, [this] {
        if (MemoComment->toPlainText().size() > kMaxCommentLength) {
            // Replacing the text would emit textChanged again from inside its own handler. The
            // signal being delivered still goes on to the next slot.
            const QSignalBlocker blocker(MemoComment);
            MemoComment->setPlainText(MemoComment->toPlainText().left(kMaxCommentLength));
            MemoComment->moveCursor(QTextCursor::End);
        }
    });
    connect(MemoComment, &QPlainTextEdit::textChanged, this,
            onText("FormObjectPropPicture.MemoCommentChange: ", &TPict::SetComment,
                   [this] { return MemoComment->toPlainText(); }));
    connect(EditAuthor, &QLineEdit::textChanged, this,
            onText("FormObjectPropPicture.EditAuthorChange: ", &TPict::SetAuthor,
                   [this] { return EditAuthor->text(); }));
    connect(EditCopyright, &QLineEdit::textChanged, this,
            onText("FormObjectPropPicture.EditCopyrightChange: ", &TPict::SetCopyright,
                   [this] { return EditCopyright->text(); }));
    connect(RatingCtl, &TRatingChanger::OnRatingChange, this, [this] {
        PlainGuard("FormObjectPropPicture.RatingChange: ", [&] {
            // Comparing with the record's rating keeps a signal that brings no new value from
            // counting as an edit.
            if (FCurPict && !FFilling && FCurPict->GetRating() != RatingCtl->Rating()) {
                FCurPict->SetRating(RatingCtl->Rating());
                UserChangedSomething(true, true);
            }
        });
    });
    connect(PublishGroup, &QButtonGroup::idClicked, this, [this](int state) { rbChangePublished(state); });
    for (QLineEdit* edit : {EditDate, EditTime}) {
        // Either field saves both, since date and time form one value. editingFinished can come
        // for Enter and again on leaving; the second call finds the texts unchanged and returns.
        connect(edit, &QLineEdit::editingFinished, this,
                [this] { PlainGuard("FormObjectPropPicture.EditDateExit: ", [&] { SaveDAteSettings(); }); });
    }
    // A new size only changes which fields are visible here. The value is read later by
    // SavePublishedSettings, as is the choice in CbCompress.
    connect(CbResize, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling) {
            SetupPublishedFields();
        }
    });
    connect(LinkLocation, &QLabel::linkActivated, this, [this] { LocationLinkClick(); });
    connect(LinkSelectKeywords, &QLabel::linkActivated, this, [this] { SelectKeywordsClick(); });
    connect(BtnCalendar, &QToolButton::clicked, this, [this] { CalendarClick(); });
    connect(LinkVideoFrame, &QLabel::linkActivated, this, [this] { VideoFrameClick(); });
}

void TFormObjectPropPicture::rbChangePublished(int state) {
    PlainGuard("FormObjectPropPicture.rbChangePublished: ", [&] {
        if (!FCurPict || FFilling) {
            return;
        }
        // A picture has to be in an album to be published. One without albums is put into the
        // album GetAutoAddAlbum supplies; without the callback or an album the choice falls back
        // to Not Pub. and the record is left unchanged.
        if (state != 0 && FCurPict->FAlbumIds.GetCount() == 0) {
            TCvAlbum* album = GetAutoAddAlbum ? GetAutoAddAlbum(*FCurPict) : nullptr;
            if (!album) {
                RbNotPub->setChecked(true);
                return;
            }
            FCurPict->AddToAlbum(album->AlbumId(), -1);
        }
        // Reads the radio buttons itself, so they must already show the new state; a click has
        // checked the button by the time idClicked arrives.
        SavePublishedSettings();
        SetupPublishedFields();
        UserChangedSomething(true, false);
    });
}

void TFormObjectPropPicture::LocationLinkClick() {
    PlainGuard("FormObjectPropPicture.LocationLinkClick: ", [&] {
        if (!FCurPict) {
            return;
        }
        if (FReadOnly) {
            if (DisplayMapLocation) {
                DisplayMapLocation(*FCurPict);
            }
        } else if (AssignLocation) {
            AssignLocation(*FCurPict);
            // The wording depends on whether the picture has a location, which the callback may
            // just have changed.
            SetupLocationLink();
        }
    });
}

void TFormObjectPropPicture::SelectKeywordsClick() {
    PlainGuard("FormObjectPropPicture.SelectKeywordsClick: ", [&] {
        // Starts from the memo rather than the record, so that keywords typed but not yet taken
        // are offered to the callback too.
        QString text = MemoKeywords->toPlainText();
        if (FCurPict && !FReadOnly && SelectKeywords && SelectKeywords(text)) {
            // Taken when the memo is left or the pane applies, as typed keywords are.
            MemoKeywords->setPlainText(text);
        }
    });
}

void TFormObjectPropPicture::CalendarClick() {
    PlainGuard("FormObjectPropPicture.CalendarClick: ", [&] {
        QString dateText = EditDate->text();
        QString timeText = EditTime->text();
        if (FCurPict && !FReadOnly && ChooseDate && ChooseDate(dateText, timeText)) {
            // setText does not emit editingFinished, so the save is called by hand, after both
            // fields hold their new text.
            EditDate->setText(dateText);
            EditTime->setText(timeText);
            SaveDAteSettings();
        }
    });
}

void TFormObjectPropPicture::VideoFrameClick() {
    try {
        if (!FCurPict || FFilling || !ChooseVideoFrame) {
            return;
        }
        const double position = ChooseVideoFrame(FCurPict->FileName(), FCurPict->Data.video_frame);
        // Getting back the position that was passed in means nothing was chosen, and the picture
        // is left untouched.
        if (position == double(FCurPict->Data.video_frame)) {
            return;
        }
        // Pending edits of the page are applied before the frame changes and the thumbnail is
        // rebuilt.
        ApplyFinalChanges(false);
        UserChangedSomething(false, false);
        FCurPict->Data.video_frame = float(position);
        FCurPict->ForceRegenThumbnail();
        BuildVideoThumbnail(*FCurPict, Settings.ThumbSize, Settings.ThumbSize, position);
        UserChangedSomething(false, false);
    } catch (...) {
        AddCaughtToLog(QStringLiteral("FormObjectPropPicture.VideoFrameClick: "));
    }
}

// ---- Applying ----------------------------------------------------------------------------------------

void TFormObjectPropPicture::SaveDAteSettings() {
    if (!FCurPict || FFilling) {
        return;
    }
    const QString dateText = EditDate->text();
    const QString timeText = EditTime->text();
    // Compares texts, not dates, so a date the user did not touch is never parsed back from its
    // displayed form.
    if (dateText == FDateText && timeText == FTimeText) {
        return;
    }
    if (IsValidPartialDate(dateText) && (timeText.trimmed().isEmpty() || IsValidTimeText(timeText))) {
        // Clearing the date removes it whatever the time field holds; 0 stands for no date.
        if (dateText.trimmed().isEmpty()) {
            FCurPict->SetPictDate(0);
        } else {
            int accuracy = 0;
            TDateTime date = StrToPartialDate(dateText, accuracy);
            FCurPict->SetDateAccuracy(quint8(accuracy));
            // A parsed date of 0 gets no time added, as the sum would no longer read as "no date".
            if (date != 0) {
                // Before day 0 the time of day counts away from zero.
                const TDateTime time = GetTimeValue(timeText);
                // Day -2 at 06:00 is -2.25; adding 0.25 would give -1.75, which is day -1 at
                // 18:00. From day 1 on, 0.25 is simply added.
                date = date < 0 ? date - time : date + time;
            }
            FCurPict->SetPictDate(date);
        }
    }
    // Even an invalid text counts as a change: the pane keeps it until the picture is shown again.
    FChanged = true;
    FRefreshSmartAlbums = true;
    if (PictureSettings().psExportDates) {
        FWriteMetadata = true;
        FMetadataLoaded = false;
    }
    // Also remembers a rejected text, so that leaving the field again does not report the same
    // change twice.
    FDateText = dateText;
    FTimeText = timeText;
}

// Needs a current picture, unlike the date and keyword steps, which check for one themselves.
void TFormObjectPropPicture::SaveCommentSettings() {
    if (MemoComment->toPlainText() != FCurPict->comment) {
        FCurPict->SetComment(MemoComment->toPlainText());
        FChanged = true;
        // The flag is only ever raised here, so a metadata write asked for by an earlier step
        // survives when this export setting is off.
        FWriteMetadata = FWriteMetadata || PictureSettings().psExportComments;
    }
}

void TFormObjectPropPicture::SaveKeywordSettings() {
    if (!FCurPict || FFilling) {
        return;
    }
    const QString text = MemoKeywords->toPlainText();
    if (text == FKeywordText) {
        return;
    }
    FCurPict->AssignKeywordsFromString(text);
    FChanged = true;
    FRefreshSmartAlbums = true;
    FWriteMetadata = FWriteMetadata || PictureSettings().psExportKeywords;
    // Brought up to date before the change is reported, so a further save finds nothing left to
    // store.
    FKeywordText = text;
    UserChangedSomething(false, false);
}

void TFormObjectPropPicture::SaveAuthorSettings() {
    if (EditAuthor->text() != FCurPict->author) {
        FCurPict->SetAuthor(EditAuthor->text());
        FChanged = true;
        FWriteMetadata = FWriteMetadata || PictureSettings().psExportAuthor;
    }
}

void TFormObjectPropPicture::SaveCopyrightSettings() {
    if (EditCopyright->text() != FCurPict->copyright) {
        FCurPict->SetCopyright(EditCopyright->text());
        FChanged = true;
        FWriteMetadata = FWriteMetadata || PictureSettings().psExportCopyright;
    }
}

void TFormObjectPropPicture::SavePublishedSettings() {
    const int state = PublishedState();
    if (state != FCurPict->Data.published) {
        FCurPict->SetPublishedToWeb(quint8(state));
        FChanged = true;
    }
    // A combo box without a selection has index -1, which is stored as 0, the original file.
    const int reduce = std::max(0, CbResize->currentIndex());
    if (reduce != FCurPict->Data.web_reduce) {
        FCurPict->SetWebReduce(quint8(reduce));
        FChanged = true;
    }
    // With the original file the quality is stored as 0 whatever the hidden Compress list shows.
    // With Resize at 2 and Compress at 3 the record gets 2 and the quality belonging to entry 3.
    const int quality = reduce == 0 ? 0 : CompressionIndexToQuality(CbCompress->currentIndex());
    if (quality != FCurPict->Data.web_compression) {
        FCurPict->SetWebCompression(quality);
        FChanged = true;
    }
}

// Expects a current picture. Every step compares before it writes, so applying an untouched page
// stores no field again.
void TFormObjectPropPicture::ApplyGeneralPage() {
    ApplyStep("SaveDAteSettings", [this] { SaveDAteSettings(); });
    ApplyStep("SaveCommentSettings", [this] { SaveCommentSettings(); });
    ApplyStep("SaveKeywordSettings", [this] { SaveKeywordSettings(); });
    ApplyStep("SaveAuthorSettings", [this] { SaveAuthorSettings(); });
    ApplyStep("SavePublishedSettings", [this] { SavePublishedSettings(); });
    ApplyStep("SaveCopyrightSettings", [this] { SaveCopyrightSettings(); });
    // Runs last, when the record already holds the edits taken by the steps above.
    ApplyStep("UpdateAutoKeywordsForPic", [this] {
        if (FLibrary && FLibrary->UpdateAutoKeywordsForPic(*FCurPict, QString())) {
            FWriteMetadata = FWriteMetadata || PictureSettings().psExportKeywords;
            FChanged = true;
            FRefreshSmartAlbums = true;
        }
    });
}
