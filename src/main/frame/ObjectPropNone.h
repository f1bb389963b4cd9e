#pragma once
// TFormObjectPropNone: the property pane shown beside the grid while no picture is selected: a
// message, and buttons that select pictures or hide the pane. Made once at start-up and kept by
// the main window's property stack. It edits nothing.
#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

class TFormObjectPropNone : public QWidget {
    Q_OBJECT
public:
    explicit TFormObjectPropNone(QWidget* parent = nullptr);

    // The message; "Select new images" only where there are new pictures to select (the device
    // view).
    void ShowMessage(const QString& message, bool canSelectNew);
    // Nothing is ever pending here; the entry is there as on the other panes.
    void ApplyPendingEdits() {}

    QLabel* LblMessage;
    QFrame* Bevel;
    QGroupBox* GroupSelect;
    QPushButton* BtnSelectAll;
    QPushButton* BtnSelectNew;
    QPushButton* BtnShowProperties;

Q_SIGNALS:
    void SelectAllClicked();
    void SelectNewClicked();
    // "Show Picture Properties": the main window hides the property pane.
    void HidePropertiesClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
