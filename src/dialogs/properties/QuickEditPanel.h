#pragma once
// TQuickEditPanel: what the keyword, album and other-fields panels share. Each is a frameless
// top-level tool window made once at start-up, shown without being modal under the toolbar
// button that opened it and kept inside the screen's available area. It closes when it loses
// activation, except to a modal dialog of its own (the calendar); the host (the main window or
// the full-screen viewer) decides, through CloseRequest, whether a deactivation closes it (not
// while the mouse is over the host's own button, whose toggle closes it instead).
#include <QColor>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The colours a skin gives the header of a panel.
struct TPanelScheme {
    QColor GradientStart;
    QColor GradientStop;
    QColor Border;
    QColor BorderHighlight;
};

class TQuickEditPanel : public QWidget {
    Q_OBJECT
public:
    TQuickEditPanel(const QString& header, QSize size, QWidget* parent = nullptr);
    ~TQuickEditPanel() override;

    // Places the top-left corner at the position (screen coordinates), moved left and up as far
    // as needed to keep the panel inside the available area of the screen under the position.
    void PlaceAt(const QPoint& position);
    static QPoint KeepInside(const QPoint& position, const QSize& size, const QRect& available);
    void FixScheme(const TPanelScheme& scheme);
    // "Cancel" on a writable library, "Close" on a read-only one, which then takes the focus.
    void SetupCancelButton(bool editable);
    // Hides the panel and asks the host to close its display.
    void CancelClick();
    // Runs a modal dialog of the panel's own; its activation does not close the panel.
    void RunOwnDialog(const std::function<void()>& dialog);
    bool InOwnDialog() const { return FOwnDialogs > 0; }

    // The host closes its display (hover test on); without a host the panel hides itself.
    std::function<void()> CloseRequest;

    QFrame* HeaderPanel = nullptr;
    QLabel* LblHeader = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    // Where a panel puts its controls, between the header and the buttons.
    QVBoxLayout* Body() const { return FBody; }
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The button Enter presses: OK unless a panel says otherwise.
    virtual QPushButton* DefaultButton() const;
    virtual void OkClick() = 0;

private:
    bool ClosesOnDeactivation() const;

    QVBoxLayout* FBody = nullptr;
    int FOwnDialogs = 0;
};
