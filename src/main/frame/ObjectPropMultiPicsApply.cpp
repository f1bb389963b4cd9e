// "Apply" on the multi-picture pane: the input check, then every ticked property written into
// every picture, the metadata write-back queued, the library saved and the view refreshed.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "controls/RatingChanger.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/ObjectPropMultiPics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The extension is taken with its dot, so cutting its length off the end leaves the bare name:
// "/p/beach.jpg" gives "beach.jpg", 9 characters less 4, which is "beach". ApplyChanges uses this
// as the caption for pictures that have none.
QString NameWithoutFolderAndExtension(const QString& fileName) {
    const QString name = ExtractFileName(fileName);
    return name.left(name.size() - ExtractFileExt(name).size());
}

// A missing settings object counts as the defaults.
const TPicSettings& Settings() {
    // The settings pointer is looked at on each call, so settings set later are picked up. The
    // static object outlives the call, which the returned reference needs.
    static const TPicSettings defaults;
    return PicSettings ? *PicSettings : defaults;
}

} // namespace

// Returns false in every case, so a check can report and fail in one statement. Selection and
// focus are set after the error box, so that typing replaces the refused text.
bool TFormObjectPropMultiPics::FailValidation(QLineEdit* field, const QString& text) {
    ShowError(text);
    field->selectAll();
    field->setFocus();
    return false;
}

// The GPS check stands first because the date part returns early when dates are not being changed.
// A false result means the user has already seen the reason, so the caller just stops.
bool TFormObjectPropMultiPics::ValidateSettings() {
    try {
        if (cbChangeGps->isChecked() && !FLocationChosen) {
            ShowError(QStringLiteral("You must choose the GPS location to assign to the images."));
            return false;
        }
        if (!cbChangeDates->isChecked() || rbDateOffset->isChecked()) {
            return true;
        }
        if (!IsValidPartialDate(EditDate->text())) {
            return FailValidation(EditDate,
                                  QStringLiteral("Incorrect date format.\r\n"
                                                 "Valid formats include: mm/dd/yyyy, mm/yyyy and yyyy"));
        }
        if (!IsValidTimeText(EditTime->text())) {
            return FailValidation(EditTime, QStringLiteral("Incorrect time format."));
        }
        // ApplyDate adds a time only to a date other than 0, so a time typed alone would be
        // dropped without a word.
        if (!EditTime->text().trimmed().isEmpty() && EditDate->text().trimmed().isEmpty()) {
            return FailValidation(EditTime, QStringLiteral("You can not specify a time without a date."));
        }
        return true;
    } catch (const std::exception&) {
        // The check reports only through its error boxes; what it could not check is let through,
        // and the writing that follows raises its own error for a text it cannot read.
        return true;
    }
}

// Nothing is written to a picture until ValidateSettings has passed; a refusal leaves the ticks
// and texts as the user set them. The save comes after the metadata update and the smart album
// refresh.
void TFormObjectPropMultiPics::BtnApplyClick() {
    PlainGuard("FormObjectPropMultiPics.BtnApplyClick: ", [&] {
        // The album chosen on an earlier click must not carry over to this one.
        FAutoAddAlbum = nullptr;
        const bool publishing =
            cbChangePublished->isChecked() && (rbPublic->isChecked() || rbPrivate->isChecked());
        // The album is asked for once for the whole selection, and only if at least one picture is
        // in no album; ApplyPublished then uses the answer for each such picture.
        const bool someInNoAlbum = std::any_of(FPicts.begin(), FPicts.end(),
                                               [](const TPict* p) { return p->FAlbumIds.GetCount() == 0; });
        if (publishing && someInNoAlbum && GetAutoAddAlbum) {
            FAutoAddAlbum = GetAutoAddAlbum();
        }
        if (!ValidateSettings()) {
            return;
        }
        const std::vector<TPict*> toWrite = ApplyChanges();
        TFormAlbumView* album = AlbumView ? AlbumView() : nullptr;
        if (album) {
            if (!toWrite.empty() && Settings().psAutoUpdateMetadata) {
                album->UpdateEXIFForPics(toWrite);
            }
            album->RefreshSmartAlbumGroups(false);
            album->SaveChanges();
        }
        // The reset has to follow ApplyChanges, which reads the check boxes and edits directly
        // while it writes.
        ResetSettings();
        if (RefreshDisplayedPics) {
            RefreshDisplayedPics();
        }
    });
}

// Returns the pictures whose files need their metadata written, in the order of the selection.
// Each ticked property is handled by itself, and "write" gathers whether at least one of them asks
// for the file to be updated.
std::vector<TPict*> TFormObjectPropMultiPics::ApplyChanges() {
    return PlainGuard("FormObjectPropMultiPics.ApplyChanges: ", [&] {
        const TPicSettings& settings = Settings();
        TFormAlbumView* album = AlbumView ? AlbumView() : nullptr;
        std::vector<TPict*> toWrite;
        for (TPict* pict : FPicts) {
            bool write = false;
            if (cbChangeCaption->isChecked()) {
                // With file names as captions only empty captions are filled, so a caption already
                // there is kept; a typed caption replaces whatever the picture had.
                if (!cbUseFilenames->isChecked()) {
                    pict->SetCaption(MemoCaption->toPlainText());
                } else if (pict->caption.isEmpty()) {
                    pict->SetCaption(NameWithoutFolderAndExtension(pict->FileName()));
                }
                // The "write ||" keeps an earlier yes: with captions exported and ratings not, a
                // picture that gets both is still queued.
                write = write || settings.psExportCaptions;
            }
            if (cbChangeRating->isChecked()) {
                pict->SetRating(RatingStars->Rating());
                write = write || settings.psExportRatings;
            }
            if (cbChangeAuthor->isChecked()) {
                pict->SetAuthor(EditAuthor->text());
                write = write || settings.psExportAuthor;
            }
            if (cbChangeComment->isChecked()) {
                pict->SetComment(MemoComment->toPlainText());
                write = write || settings.psExportComments;
            }
            if (cbChangeCopyright->isChecked()) {
                pict->SetCopyright(EditCopyright->text());
                write = write || settings.psExportCopyright;
            }
            if (cbChangeKeywords->isChecked()) {
                const QString keywords = MemoKeywords->toPlainText();
                if (rbKeywordRemove->isChecked()) {
                    pict->RemoveKeywords(keywords.trimmed());
                } else {
                    // Replacing is a clear followed by the same add, so the clear must come first.
                    // The third choice skips it and adds to the keywords already there.
                    if (rbKeywordReplace->isChecked()) {
                        pict->ClearKeywords();
                    }
                    pict->AddKeywords(keywords);
                }
                // This runs after the edit so that it works on the picture's new keywords.
                if (album) {
                    album->UpdateAutoKeywordsForPic(*pict, QString());
                }
                write = write || settings.psExportKeywords;
            }
            if (cbChangeGps->isChecked()) {
                // The fields are set directly rather than through a setter, hence the MarkModified
                // call below. No export setting is asked for GPS: the picture is always queued.
                pict->gps_latitude = FLocation.Latitude;
                pict->gps_longitude = FLocation.Longitude;
                pict->gps_zoom = FLocation.Zoom;
                // The altitude is cleared only when latitude, longitude and zoom are all 0. A
                // point at 0, 0 with zoom 5 leaves the old altitude in place.
                if (FLocation.Latitude == 0 && FLocation.Longitude == 0 && FLocation.Zoom == 0) {
                    pict->gps_altitude = 0;
                }
                pict->MarkModified();
                write = true;
            }
            if (cbChangeDates->isChecked()) {
                ApplyDate(*pict);
                write = write || settings.psExportDates;
            }
            // Publishing and compression leave "write" alone, so changing just these never queues
            // a metadata update.
            if (cbChangePublished->isChecked()) {
                ApplyPublished(*pict);
            }
            if (cbChangeCompression->isChecked()) {
                ApplyCompression(*pict);
            }
            if (write) {
                toWrite.push_back(pict);
            }
        }
        return toWrite;
    });
}

// The date comes from one of three sources. Accuracy stays 0 for an offset or a file date; only
// the typed date, which may be partial, can supply another value.
void TFormObjectPropMultiPics::ApplyDate(TPict& pict) {
    TDateTime date = 0;
    int accuracy = 0;
    if (rbDateOffset->isChecked()) {
        // The offset is applied to the picture's own date, so each picture gets its own result
        // instead of one date for all.
        date = ComputeDateOffset(rbOffsetAdd->isChecked(), SpinOffsets[0]->value(), SpinOffsets[1]->value(),
                                 SpinOffsets[2]->value(), SpinOffsets[3]->value(), SpinOffsets[4]->value(),
                                 SpinOffsets[5]->value(), pict.Data.pict_date);
    } else if (rbDateFile->isChecked()) {
        // With the time-zone rules in force at that instant: a summer date read in winter (or
        // the other way round) would otherwise be an hour off.
        date = UtcToLocalDateTime(pict.Data.filedate);
    } else {
        date = StrToPartialDate(EditDate->text(), accuracy);
    }
    if (date != 0) {
        // The time text is checked only where the exact-date panel can be seen; an unreadable
        // one counts as no time rather than as a day back.
        const TDateTime time = std::max<TDateTime>(0, GetTimeValue(EditTime->text()));
        // In a negative TDateTime the fraction counts away from zero, so the time is subtracted:
        // day -3 at 06:00 is -3.25, while day 45000 at 06:00 is 45000.25.
        date = date < 0 ? date - time : date + time;
    }
    pict.SetPictDate(date);
    pict.SetDateAccuracy(quint8(accuracy));
}

// Mode 1 is public, 2 private and 0 unpublished. The album rule is applied afterwards, because it
// depends on the published value the picture ends up with.
void TFormObjectPropMultiPics::ApplyPublished(TPict& pict) {
    const int mode = rbPublic->isChecked() ? 1 : rbPrivate->isChecked() ? 2 : 0;
    if (mode == 0) {
        pict.SetPublishedToWeb(0);
    } else if (ChangePublishedValue) {
        ChangePublishedValue(pict, mode);
    }
    if (pict.FAlbumIds.GetCount() != 0 || pict.Data.published == 0) {
        return;
    }
    // A published picture in no album goes into the album chosen in BtnApplyClick. If none was
    // chosen, or there is no index, its published value is set back to 0.
    if (FAutoAddAlbum && FIndex) {
        FIndex->AddPicToAlbum(pict, *FAutoAddAlbum, AmPrefs ? AmPrefs->WebCompress : 0,
                              AmPrefs ? AmPrefs->ShrinkType : 0, true);
    } else {
        pict.SetPublishedToWeb(0);
    }
}

// Videos get 0 for both values whatever the boxes show. For other files the resize index is stored
// as it is, and index 0 also forces compression to 0: index 2 stores 2 and the chosen quality,
// index 0 stores 0 and 0.
void TFormObjectPropMultiPics::ApplyCompression(TPict& pict) {
    if (IsVideoFile(pict.FileName())) {
        pict.SetWebReduce(0);
        pict.SetWebCompression(0);
        return;
    }
    pict.MarkModified();
    const int resize = cbResize->currentIndex();
    pict.SetWebReduce(quint8(resize));
    pict.SetWebCompression(resize == 0 ? 0 : CompressQuality(cbCompress->currentIndex()));
}
