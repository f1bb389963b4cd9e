#pragma once
// What the dialogs need of the program above them: the one place that shows every message box
// and asks every question (the main window's prompter, which tests answer from a script) and
// the manual's pages behind the Help buttons, and who hears of albums the dialogs add. The main
// window sets them at start-up; until then boxes are real message boxes and Help buttons are
// disabled.
#include <QString>

#include <functional>

class QBoxLayout;
class QPushButton;

class QWidget;
class TPicFilter;

enum TYesNoCancel { ynYes, ynNo, ynCancel };

class TMessagePrompter {
public:
    virtual ~TMessagePrompter() = default;
    // A box with OK (and Cancel when asked), the error icon or a warning; true for OK.
    virtual bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
    // A Yes/No/Cancel question; by default a real message box.
    virtual TYesNoCancel AskYesNoCancel(const QString& caption, const QString& text);
};

// The prompter every dialog uses (not owned; nullptr restores the built-in message boxes).
void SetDialogPrompter(TMessagePrompter* prompter);
TMessagePrompter& DialogPrompter();
// The system is ending the program (an end signal): no one is there to answer, so a window that
// would ask before it closes takes the answer that keeps the user's data, without asking.
void SetSystemEnding(bool ending);
bool SystemEnding();
// An OK box titled "Error" with the error icon.
void ShowDialogError(const QString& text);

// Opens a page of the manual; the page is named after the form that asks for it.
using THelpHandler = std::function<void(const QString& page)>;
void SetHelpHandler(THelpHandler handler);
bool HelpAvailable();
void ShowHelpPage(const QString& page);
// Connects a Help button to the form's page, or disables it while the program has no manual.
void SetupHelpButton(QWidget* button, const QString& page);
// The row of OK (the default button) and Cancel at the right of a dialog, added to layout.
void AddOkCancelRow(QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel,
                    const QString& okCaption = QStringLiteral("OK"));

// A dialog added albums or sub-albums: the album view rebuilds its tree (and the property panes
// their album pages). The main window sets the handler; without one nothing else is told.
void SetAlbumTreeChangedHandler(std::function<void()> handler);
void NotifyAlbumTreeChanged();

// The views' system filter (online pictures, archived and deleted ones left out as the
// preferences say): the pictures whose keywords the keyword dialogs offer. The main window sets
// the builder; without one the filter keeps every picture.
void SetSystemFilterBuilder(std::function<void(TPicFilter& filter)> builder);
void BuildSystemFilter(TPicFilter& filter);
