/*
 * Connects the dialogs to services the program sets at run time: a prompter for messages and
 * questions, a help handler, a system filter builder and a listener for album changes. Each is
 * kept in one process-wide slot that a setter fills and the calling functions read anew on every
 * use. An empty slot is allowed: prompts then fall back to Qt message boxes, and the other calls
 * do nothing. The slots have no lock, and the boxes are widgets, so all of this belongs on the
 * user-interface thread.
 */
#include "dialogs/DialogServices.h"
#include "dialogs/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

class TMessageBoxPrompter : public TMessagePrompter {
public:
    bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) override {
        return ShowMessageBox(QApplication::activeWindow(), caption, text, error, withCancel);
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        return QMessageBox::question(QApplication::activeWindow(), caption, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
};

// Borrowed, not owned: whoever sets a prompter must reset this to null before destroying it.
TMessagePrompter* GPrompter = nullptr;
bool GSystemEnding = false;

// Sets a Help button's state each time it shows: dialogs made once at start-up exist before
// the program links its help pages.
class THelpButtonState : public QObject {
public:
    // The button becomes the parent, so the filter is deleted together with it and FButton cannot
    // dangle.
    explicit THelpButtonState(QWidget* button) : QObject(button), FButton(button) {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FButton && event->type() == QEvent::Show) {
            FButton->setEnabled(HelpAvailable());
        }
        // False lets the Show event go on to the button; the filter only uses the moment.
        return false;
    }

private:
    QWidget* FButton;
};

// A static inside a function is built at its first use, so a handler can be set from any start-up
// code whatever the order in which source files are initialised. The two slots below work alike.
THelpHandler& HelpHandler() {
    static THelpHandler handler;
    return handler;
}

std::function<void(TPicFilter&)>& SystemFilterBuilder() {
    static std::function<void(TPicFilter&)> builder;
    return builder;
}

std::function<void()>& AlbumTreeChangedHandler() {
    static std::function<void()> handler;
    return handler;
}

} // namespace

TYesNoCancel TMessagePrompter::AskYesNoCancel(const QString& caption, const QString& text) {
    const auto answer = QMessageBox::question(QApplication::activeWindow(), caption, text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Whatever is neither Yes nor No counts as Cancel, which includes closing the box with Escape.
    return answer == QMessageBox::Yes ? ynYes : answer == QMessageBox::No ? ynNo : ynCancel;
}

void SetDialogPrompter(TMessagePrompter* prompter) {
    GPrompter = prompter;
}

void SetSystemEnding(bool ending) {
    GSystemEnding = ending;
}

bool SystemEnding() {
    return GSystemEnding;
}

// The slot is read at each call, so ask for the prompter when it is needed; a kept reference would
// miss a later SetDialogPrompter.
TMessagePrompter& DialogPrompter() {
    static TMessageBoxPrompter boxes;
    return GPrompter ? *GPrompter : boxes;
}

bool ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, bool error,
                    bool withCancel) {
    const auto buttons = withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    // Callers give only "error or not"; a box titled "Information" tells of a success and must
    // not look like a warning.
    const QMessageBox::Icon icon = error                                     ? QMessageBox::Critical
                                   : caption == QLatin1String("Information") ? QMessageBox::Information
                                                                             : QMessageBox::Warning;
    QMessageBox box(icon, caption, text, buttons, parent);
    // Qt treats a lone button as the escape button, so a box with just OK returns true however it
    // is closed.
    return box.exec() == QMessageBox::Ok;
}

void ShowDialogError(const QString& text) {
    DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
}

void SetHelpHandler(THelpHandler handler) {
    HelpHandler() = std::move(handler);
}

bool HelpAvailable() {
    return bool(HelpHandler());
}

void ShowHelpPage(const QString& page) {
    if (HelpHandler()) {
        HelpHandler()(page);
    }
}

// The state is set at once for a button already on screen and again at each Show by the filter. A
// handler set while the button is visible therefore takes effect when it is next shown.
void SetupHelpButton(QWidget* button, const QString& page) {
    button->setEnabled(HelpAvailable());
    new THelpButtonState(button);
    // A widget that is no QAbstractButton gets the enabled state but no click connection.
    if (auto* pressable = qobject_cast<QAbstractButton*>(button)) {
        QObject::connect(pressable, &QAbstractButton::clicked, pressable, [page] { ShowHelpPage(page); });
    }
}

void SetAlbumTreeChangedHandler(std::function<void()> handler) {
    AlbumTreeChangedHandler() = std::move(handler);
}

void NotifyAlbumTreeChanged() {
    if (AlbumTreeChangedHandler()) {
        AlbumTreeChangedHandler()();
    }
}

void SetSystemFilterBuilder(std::function<void(TPicFilter& filter)> builder) {
    SystemFilterBuilder() = std::move(builder);
}

void BuildSystemFilter(TPicFilter& filter) {
    // Without a builder the filter is left exactly as the caller passed it.
    if (SystemFilterBuilder()) {
        SystemFilterBuilder()(filter);
    }
}

// Both buttons are handed back through the references; their clicks are not connected here, so the
// dialog must do that.
void AddOkCancelRow(QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel, const QString& okCaption) {
    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(okCaption);
    cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout.addLayout(buttons);
}
