#pragma once
// What the archive restore and the verify-and-remove wizards share: the wizard frame (a heading
// line over pages addressed by name, Back / Next / Cancel), the choice of the archive's place (a disc's
// mount point or a folder), finding the archive's fixed file names without regard to case, and
// the album tree with check boxes beside the thumbnail grid of an index.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/lists/LibList.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TCvIndexFile;
class TWizardFrame;
class TPicFilter;
class TPict;
class TThumbView;

// The entry of that name in folder, spelled as the folder spells it (discs are often written
// with upper-case names elsewhere); folder + name when there is none.
QString FindArchiveEntry(const QString& folder, const QString& name);
// "NAME=" line of the archive's archive_info.txt; raises "Unable to locate Archive Information
// file: ..." when it is missing and "Error loading Archive information file." when unreadable.
QString ReadArchiveName(const QString& location);

class TArchiveWizardBase : public QDialog {
    Q_OBJECT
public:
    explicit TArchiveWizardBase(const QString& caption, QWidget* parent = nullptr);

    TWizardFrame* Frame = nullptr;
    QLabel* lbHdg = nullptr;
    QStackedWidget* NoteWizard = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

    QWidget* Page(const QString& name) const;
    QString CurrentPageName() const;
    // Next runs as a step: Cancel pressed meanwhile closes the wizard once the step has returned.
    void BtnNextClick();
    void BtnBackClick();
    // Cancel's closing (the frame calls it when no step runs).
    virtual void BtnCancelClick();
    bool CancelPressed() const;
    // Ended with the Finished button.
    bool Finished() const { return FFinished; }

    // The archive place's controls, made by AddLocationControls.
    QRadioButton* rbArchiveOnCD = nullptr;
    QComboBox* cbArchiveDrives = nullptr;
    QRadioButton* rbArchiveInPath = nullptr;
    QLineEdit* EditArchivePath = nullptr;
    QToolButton* BtnBrowseArchive = nullptr;
    // The archive location L: the drive's root or the folder, with a trailing "/"; empty when none.
    QString ArchiveLocation() const;
    // Tests give the folder dialog's answer.
    std::function<QString(const QString& title)> ChooseFolder;

protected:
    virtual void NextFrom(const QString& page) = 0;
    virtual void BackFrom(const QString& page) = 0;
    QWidget* AddPage(const QString& name, QVBoxLayout*& layout);
    void ShowPage(const QString& name);
    void SetHeading(const QString& text, bool visible);
    void EndWithFinish();
    void AddLocationControls(QVBoxLayout& layout, const QString& cdText, const QString& pathText,
                             const QString& browseTitle);
    void FillDrives(const QString& lastDrive);
    void closeEvent(QCloseEvent* event) override;

    bool FFinished = false;
};

// The album tree (first node: all pictures) and the thumbnail grid of one index. Ticking a node
// ticks its sub-tree; selecting a node shows its pictures, sorted by date.
class TArchiveAlbumPicker : public QWidget {
    Q_OBJECT
public:
    explicit TArchiveAlbumPicker(QWidget* parent = nullptr);
    ~TArchiveAlbumPicker() override;

    QTreeWidget* tvAlbums = nullptr;
    TThumbView* ThumbView = nullptr;
    // Only pictures with a merge action show.
    bool OnlyMerged = false;
    bool Recursive = true;
    // Gives a picture its thumbnail when the grid asks.
    std::function<void(TPict&)> NeedThumbnail;

    void SetupAlbumTree(TCvIndexFile* index);
    void RefreshAlbumSelection();
    bool AnyTicked() const;
    bool FirstTicked() const;
    // GUIDs of the ticked albums' root sub-albums and ticked sub-albums.
    TIdList GetSelectedGrpIds() const;
    void SetTicked(QTreeWidgetItem* item, bool ticked);

private:
    TCvIndexFile* FIndex = nullptr;
    std::unique_ptr<TPicFilter> FFilter;
    bool FTicking = false;
};
