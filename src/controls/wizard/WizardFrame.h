#pragma once
// The frame every wizard window fills: the heading, the page stack whose pages are addressed by
// their object names, the side picture, and the Back / Next / Cancel row with its rules. The
// wizard's dialog owns the frame (a child object); the wizard gives the pages and what Next,
// Back and Cancel do on each.
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// How a wizard lays out the parts of its frame.
struct TWizardFrameLayout {
    enum THeading {
        hdNone,  // no heading above the pages
        hdLabel, // a bold line (lbHdg)
        hdPanel, // a white panel (PanelHdg) with a bold line and a line of text (lbHdg, lbHdgText)
    };
    THeading Heading = hdLabel;
    // The panel's second line (lbHdgText).
    bool HeadingText = true;
    // The page stack's object name; none when empty.
    QString StackName;
    // A Help button at the left of the row (BtnHelp).
    bool HelpButton = false;
    // The row sits on a widget of its own (PanelButtons).
    bool ButtonPanel = false;
    // Space between Next and Cancel.
    int CancelGap = 0;
    // A wizard whose pages need no way back hides Back.
    bool BackButton = true;
    // One picture (SidePicture) at the left of the heading and the pages, the same on every page.
    bool SidePicture = false;
};

class TWizardFrame : public QObject {
public:
    TWizardFrame(QDialog& dialog, const TWizardFrameLayout& layout);

    QLabel* SidePicture = nullptr;
    QWidget* PanelHdg = nullptr;
    QLabel* lbHdg = nullptr;
    QLabel* lbHdgText = nullptr;
    QStackedWidget* Pages = nullptr;
    QWidget* PanelButtons = nullptr;
    QPushButton* BtnHelp = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

    // What the buttons do; each is given the name of the page shown when it was pressed.
    std::function<void(const QString& page)> OnNext;
    std::function<void(const QString& page)> OnBack;
    // Cancel's own action (closing); see RunStep for when it runs.
    std::function<void()> OnCancel;
    // Tells a running step at once that Cancel was pressed (a worker's or a loop's own flag).
    std::function<void()> OnStepCancel;

    // A new page of that name at the end of the stack; layout is its own.
    QWidget* AddPage(const QString& name, QVBoxLayout*& layout);
    // The same with the side picture at its left; layout is the column beside the picture.
    QWidget* AddPictPage(const QString& name, QVBoxLayout*& layout);
    // A page the wizard built itself, named and put at the end of the stack.
    QWidget* AddPage(const QString& name, QWidget* page);
    QWidget* Page(const QString& name) const;
    QWidget* CurrentPage() const;
    QString CurrentPageName() const;
    // Shows the page of that name, with its heading when it has one; an unknown name leaves the
    // page shown.
    void ShowPage(const QString& name);
    void SetHeading(const QString& text, bool visible);
    // The heading ShowPage puts up for that page.
    void SetPageHeading(const QString& page, const QString& text);

    // A button of the wizard's own in the row, just before `before` (one of the row's buttons).
    QPushButton* AddButton(const QString& text, const char* name, QPushButton* before);

    // Next and Back: enabled or not, and their captions (empty: "Next >" and "< Back").
    void SetButtons(bool nextOn, bool backOn, const QString& next = {}, const QString& back = {});

    // Runs a long step (one that pumps events). Cancel pressed meanwhile only raises the flag the
    // step reads; OnCancel runs once the step has returned, so the window never closes under it.
    void RunStep(const std::function<void()>& step);
    bool StepRunning() const { return FStepDepth > 0; }
    // Cancel (or the window's close) was asked for.
    bool CancelRequested() const { return FCancelRequested; }
    void ClearCancel() { FCancelRequested = false; }
    // What the Cancel button does: the flag, then OnCancel now or after the running step.
    void RequestCancel();

private:
    void EndStep();

    QHBoxLayout* FRow = nullptr;
    QHash<QString, QString> FPageHeadings;

    int FStepDepth = 0;
    bool FCancelRequested = false;
    bool FCancelPending = false;
};

// The picture at the left of a wizard's first and last pages.
QPixmap WizardSidePicture();

// The size gauge of a wizard that fills a destination: required against capacity, in MB, and
// the line under it ("1,234 pictures (5.6 MB" + suffix). A capacity of -1 (or 0) is unlimited:
// the bar shows the required size full in navy (a 0..0 range would turn it into a busy
// indicator). Otherwise it turns yellow above 90 % and red above 95 % of the capacity.
void ShowSizeGauge(QProgressBar& gauge, QLabel& caption, int count, qint64 required, qint64 capacity,
                   const QString& suffix = QStringLiteral(")"));
// The gauge's colour: 0 usual, 1 nearly full, 2 full; maximumMB 0 is unlimited.
int GaugeColour(int positionMB, int maximumMB);
