#pragma once
// TFormSelectGroups: the album picker, a modal tool window in which the user ticks several
// albums and sub-albums (EditGroupSelections) or chooses one (EditGroupSelection). The import,
// export, print and rename wizards, the tag dialog and the picture filter editor call it. Made
// for one call and freed afterwards.
#include <QDialog>

class QLabel;
class QPushButton;
class TAlbumCheckTree;
class TCvAlbums;
class TCvGroup;
class TIdList;

class TFormSelectGroups : public QDialog {
    Q_OBJECT
public:
    // list: the caller's GUIDs (multi-selection; not owned), nullptr for single selection.
    TFormSelectGroups(TCvAlbums& albums, TIdList* list, bool single, QWidget* parent = nullptr);
    ~TFormSelectGroups() override;

    // Builds the tree: the listed albums and sub-albums ticked (single: the group selected).
    void SetupTree(const TCvGroup* selected);
    void BtnOkClick();
    // Single selection: the chosen group after OK (an album's root group for an album), nullptr
    // for nothing acceptable.
    TCvGroup* ChosenGroup() const { return FChosen; }

    QLabel* LblMessage = nullptr;
    TAlbumCheckTree* Albums = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TCvAlbums& FAlbums;
    TIdList* FList;
    bool FSingle;
    TCvGroup* FChosen = nullptr;
};

// The user ticks albums and sub-albums; on OK the list is rewritten with the ticked ones' GUIDs
// (an album's own GUID for an album) in tree order. A non-empty message replaces the default
// text; the flag is kept for the callers' sake and not used.
bool EditGroupSelections(TCvAlbums& albums, TIdList& list, bool flag, const QString& message);
// The user chooses one album or sub-album; group is selected at first and on OK becomes the
// chosen one (an album's root group), or nullptr when nothing acceptable was chosen. Caption
// and message replace the defaults when not empty.
bool EditGroupSelection(TCvAlbums& albums, const QString& message, const QString& caption, TCvGroup*& group);
