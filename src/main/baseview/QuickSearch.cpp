/*
 * Turns typing in the search field and ticks in its field menu into one delayed filter run on the
 * view being shown. Edits and menu clicks restart the same delay object; when it runs out,
 * TimerQuickSearchTimer fetches the view through CurrentView and hands it the field's text. The
 * ticked fields do not travel with that call, they are stored in AmPrefs->QuickFlds. Clearing goes
 * another way: it stops the delay, empties the field while FClearing is set and has the view drop
 * its filter.
 */
#include "main/baseview/QuickSearch.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "admin/AmPrefs.h"
#include "main/frame/MainFrameView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTimer>

namespace {

// Name becomes the action's object name and Caption its visible text; both are read as Latin-1.
struct TFieldItem {
    const char* Name;
    const char* Caption;
};

// Menu order; the bits are TQuickSearch::FieldBits.
constexpr std::array<TFieldItem, TQuickSearch::FieldCount> kFieldItems{{
    {"BtnQuickCriteriaCaption", "Caption"},
    {"BtnQuickCriteriaComment", "Comment"},
    {"BtnQuickCriteriaKeywords", "Keywords (Exact)"},
    {"BtnQuickCriteriaKeywordsPartial", "Keywords (Partial)"},
    {"BtnQuickCriteriaFilenamePath", "Filename (With path)"},
    {"BtnQuickCriteriaFilename", "Filename (Without path)"},
    {"BtnQuickCriteriaAuthor", "Author"},
    {"BtnQuickCriteriaCopyright", "Copyright"},
    {"BtnQuickCriteriaCameraMake", "Camera Make"},
    {"BtnQuickCriteriaCameraModel", "Camera Model"},
}};

} // namespace

// Entry i belongs to kFieldItems[i], so both tables must be reordered together. The bits do not
// rise with the menu: the fourth item, "Keywords (Partial)", has 512, and "Filename (With path)"
// has 16 ahead of the 8 after it.
const std::array<int, TQuickSearch::FieldCount> TQuickSearch::FieldBits = {1, 2,  4,  512, 16,
                                                                           8, 32, 64, 128, 256};

// ---- The wait on a timer --------------------------------------------------------------------------

TTimerSearchDelay::TTimerSearchDelay(QTimer* timer) : FTimer(timer) {
    FTimer->setSingleShot(true);
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
        // OnElapsed is looked up when the timer fires, so it can be assigned after construction,
        // as SetDelay does.
        if (OnElapsed) {
            OnElapsed();
        }
    });
}

// Starting a running QTimer begins its interval again: keys typed at 0, 100 and 200 ms with a 400
// ms wait give one search, at about 600 ms.
void TTimerSearchDelay::Restart(int ms) {
    FTimer->start(ms);
}

void TTimerSearchDelay::Stop() {
    FTimer->stop();
}

bool TTimerSearchDelay::Running() const {
    return FTimer->isActive();
}

// ---- The quick search -------------------------------------------------------------------------------

TQuickSearch::TQuickSearch(QLineEdit* field, QObject* parent) : QObject(parent), FField(field) {
    setObjectName(QStringLiteral("QuickSearch"));
    FField->setFocusPolicy(Qt::ClickFocus);
    // Only what the user types searches; the program sets the field without a search.
    connect(FField, &QLineEdit::textEdited, this, [this] { EditQuickSearchChange(); });
    FFieldsMenu = new QMenu(FField);
    FFieldsMenu->setObjectName(QStringLiteral("BtnQuickFilterFlds"));
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        QAction* item = FFieldsMenu->addAction(QLatin1String(kFieldItems[i].Caption));
        item->setObjectName(QLatin1String(kFieldItems[i].Name));
        item->setCheckable(true);
        // QAction emits triggered for a click but not for setChecked, so loading the marks in
        // SetupQuickFilterFlds neither stores them again nor starts a search.
        connect(item, &QAction::triggered, this, [this, item] {
            // Qt does not support exceptions that leave a slot, so they end here in the log.
            try {
                OnChangedQuickCriteria(item);
            } catch (const std::exception& e) {
                AddToLog(ExceptionMessage(e));
            }
        });
        FItems[i] = item;
    }
    FClearButton = new QAction(QApplication::style()->standardIcon(QStyle::SP_LineEditClearButton),
                               QStringLiteral("Clear search"), this);
    FClearButton->setObjectName(QStringLiteral("dxBarBtnClearQuickSearch"));
    connect(FClearButton, &QAction::triggered, this, [this] { dxBarBtnClearQuickSearchClick(); });
    // The other methods use FDelay without a null check, so it has to be set before the
    // constructor ends.
    SetDelay(nullptr);
    SetupQuickFilterFlds();
}

TQuickSearch::~TQuickSearch() = default;

void TQuickSearch::SetDelay(std::unique_ptr<TSearchDelay> delay) {
    if (!delay) {
        // Until the main window hands over its timer: a timer of our own.
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("QuickSearchDelay"));
        delay = std::make_unique<TTimerSearchDelay>(timer);
    }
    // A wait already started on the old delay is not carried over to the new one, and a handler
    // the caller had put in OnElapsed is replaced.
    FDelay = std::move(delay);
    FDelay->OnElapsed = [this] { TimerQuickSearchTimer(); };
}

void TQuickSearch::SetupQuickFilterFlds() {
    CvGuard("FormMainFrm.SetupQuickFilterFlds: ", [&] {
        const int fields = AmPrefs ? AmPrefs->QuickFlds : DefaultFields;
        for (std::size_t i = 0; i < FItems.size(); ++i) {
            // With the default 21 = 1 + 4 + 16, the item with bit 4 is checked (21 & 4 = 4) and
            // the one with bit 512 is not (21 & 512 = 0).
            FItems[i]->setChecked((fields & FieldBits[i]) != 0);
        }
    });
}

// Reverses SetupQuickFilterFlds. The value is built from the items alone, so a stored bit that
// belongs to no item is lost at the next click.
int TQuickSearch::CheckedFields() const {
    int fields = 0;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->isChecked()) {
            fields |= FieldBits[i];
        }
    }
    return fields;
}

void TQuickSearch::OnChangedQuickCriteria(QAction*) {
    CvGuard("FormMainFrm.OnChangedQuickCriteria: ", [&] {
        FDelay->Stop();
        FDelay->Restart(DelayMs);
        if (AmPrefs) {
            // The whole value is computed anew: ticking "Comment" on top of the default 21 stores
            // 23. This happens before the wait can run out, because the timer fires only from the
            // event loop.
            AmPrefs->QuickFlds = CheckedFields();
            AmPrefs->SaveIfWritable();
        }
    });
}

void TQuickSearch::EditQuickSearchChange() {
    if (!FClearing) {
        FDelay->Restart(DelayMs);
    }
}

void TQuickSearch::TimerQuickSearchTimer() {
    // A direct call also cancels a wait still pending, so the same text is not searched a second
    // time.
    FDelay->Stop();
    try {
        TMainFrameView* view = CurrentView ? CurrentView() : nullptr;
        if (view && !FClearing) {
            view->PerformQuickFilter(FField->text());
            view->RefreshDisplayedPics();
        }
    } catch (const std::exception& e) {
        // The view shows what it showed before; the next change of the field searches again.
        AddToLog("Quick search: " + ExceptionMessage(e));
    }
}

void TQuickSearch::ClearQuickSearch() {
    CvGuard("FormMainFrm.ClearQuickSearch: ", [&] {
        TMainFrameView* view = CurrentView ? CurrentView() : nullptr;
        // Without a view the field keeps its text, because the return comes before anything is
        // changed.
        if (!view) {
            return;
        }
        FClearing = true;
        // Stopped before the field is emptied, so a key typed just before the clearing cannot
        // start a search afterwards.
        FDelay->Stop();
        FField->clear();
        FClearing = false;
        view->ClearQuickFilter();
        // No search runs, but the pictures the search had hidden come back.
        view->RefreshDisplayedPics();
    });
}

// Works on the view passed in, not on CurrentView, and leaves out the refresh that
// ClearQuickSearch does.
void TQuickSearch::ClearBeforeViewSwitch(TMainFrameView& old) {
    if (FField->text().isEmpty()) {
        return;
    }
    FClearing = true;
    FDelay->Stop();
    FField->clear();
    FClearing = false;
    old.ClearQuickFilter();
}

void TQuickSearch::dxBarBtnClearQuickSearchClick() {
    // The clearing runs from the event loop after the click has been handled. Because this object
    // is the context, Qt drops the call if the object is destroyed first. The catch sits inside
    // the lambda, since a handler around invokeMethod would already be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                ClearQuickSearch();
            } catch (const std::exception& e) {
                AddToLog(ExceptionMessage(e));
            }
        },
        Qt::QueuedConnection);
}
