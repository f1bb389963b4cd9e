#pragma once
// TFormAssignAlbums: the album assignment panel, which puts the selected pictures into albums
// and sub-albums, or takes them out, in one step; a typed path makes a new album or sub-album.
// Pictures that agree show their albums ticked and OK assigns exactly the ticked ones; pictures
// that differ open with "Add to selected albums" and nothing ticked. The receiver of OK reads
// the tree and the mode. Made once at start-up and reused.
#include "dialogs/properties/QuickEditPanel.h"

#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QStandardItemModel;
class TAlbumCheckTree;
class TCvIndexFile;
class TPict;

class TFormAssignAlbums : public TQuickEditPanel {
    Q_OBJECT
public:
    explicit TFormAssignAlbums(QWidget* parent = nullptr);
    ~TFormAssignAlbums() override;

    // Places the panel at the position (kept on the screen), fills it for the pictures and shows it.
    void ShowAssignAlbums(const QPoint& position, const std::vector<TPict*>& picts);
    // False when the pictures agree, else whether "Add to selected albums" is chosen.
    bool IsAddToSelected() const;
    // True when the pictures agree, else whether "Assign to only selected" is chosen.
    bool IsAssignOnlySelected() const;
    void OptionClick();
    bool AllSame() const { return FAllSame; }
    const std::vector<TPict*>& Pictures() const { return FPicts; }
    // The album tree whose nodes and check states the receiver of OK reads.
    QStandardItemModel& AlbumTree() const;

    // What the panel needs of the program: the open library, whether it is read-only, and the
    // receiver of OK (the pictures; it reads the tree and the mode).
    std::function<TCvIndexFile*()> Library;
    std::function<bool()> IsReadOnly;
    std::function<void(const std::vector<TPict*>& picts)> FinishedAssigningAlbums;

    QWidget* PanelOptions = nullptr;
    QRadioButton* RbAddToSelected = nullptr;
    QRadioButton* RbAssignOnly = nullptr;
    QRadioButton* RbRemove = nullptr;
    TAlbumCheckTree* Albums = nullptr;

protected:
    void OkClick() override;
    QPushButton* DefaultButton() const override;

private:
    std::vector<TPict*> FPicts;
    bool FAllSame = true;
    bool FEditable = true;
};
