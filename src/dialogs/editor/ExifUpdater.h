#pragma once
// TFormExifUpdater ("EXIF/IPTC Updater"): writes the library's values of the chosen fields
// (caption, comment, date, keywords, rating, author, copyright) into the JPEG and TIFF files of
// the selected, displayed or all pictures, without re-encoding them; read-only files are asked
// about once. The files of up to four pictures are rewritten ahead on worker threads; they are put
// in place, the records changed and the questions asked here, in list order, a batch of files
// synced together before their renames. Made and freed by UpdateEXIFImages.
#include "Library/Utils/pict/PicSettings.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TPict;
struct TPreparedMetadataWrite;

// Shows the updater for the main window's current view.
void UpdateEXIFImages();

class TFormExifUpdater : public QDialog {
    Q_OBJECT
public:
    explicit TFormExifUpdater(QWidget* parent = nullptr);

    static bool IsImageOkToUpdate(const TPict& pict);
    void FormShow();
    void BtnGoClick();
    void BtnCancelClick();
    void LblProgress3Click();
    const QStringList& UpdatedFiles() const { return FUpdated; }
    int SelectedCount() const { return FSelectedCount; }
    int DisplayedCount() const { return FDisplayedCount; }
    int AllCount() const { return FAllCount; }
    int Processed() const { return FProcessed; }
    int Updated() const { return FUpdatedCount; }
    const TPicSettings& Settings() const { return FSettings; }
    // Replaces the read-only prompt in tests; by default AskReadOnlyAction.
    std::function<int(const QString& caption, const QString& action)> AskReadOnly;
    // How many files are rewritten at once (1 works on one picture at a time).
    int Parallelism = 4;

    QStackedWidget* Pages;
    QWidget *pgOptions, *pgProgress;
    QCheckBox *cbUpdateCaption, *cbUpdateDate, *cbCreateBackupFiles, *cbUpdateKeywords, *cbUpdateRatings,
        *cbUpdateAuthor, *cbUpdateComment, *cbUpdateCopyright;
    QRadioButton *rbAllImages, *rbSelected, *rbAllDisplayed;
    QLabel *Label6, *LblProgress, *LblProgressFname, *LblProgress3;
    QProgressBar* pbProgress;
    QPushButton *BtnGo, *BtnCancel;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildOptionsPage();
    void BuildProgressPage();
    void UpdateImages(const std::vector<TPict*>& picts);
    bool MayUpdateReadOnly(const QString& file);
    bool FinishImage(TPict& pict, const QString& file, TPreparedMetadataWrite* prepared,
                     const QString& error);
    std::vector<TPict*> PicturesToWalk(int& maximum) const;

    TPicSettings FSettings;
    QStringList FUpdated;
    int FSelectedCount = 0, FDisplayedCount = 0, FAllCount = 0;
    int FProcessed = 0, FUpdatedCount = 0, FMaximum = 0;
    // Drawing the window for every file would cost more than the file on a busy machine.
    QElapsedTimer FLastDraw;
    static constexpr int kDrawMs = 25;
    void DrawIfDue();
    bool FRunning = false, FCancel = false, FShowErrors = true, FAsk = true, FUpdateReadOnly = true;
};
