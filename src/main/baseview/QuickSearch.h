#pragma once
// TQuickSearch: the Search field of the filter toolbar. What is typed filters the shown view's
// pictures 400 ms after the last change; a drop-down of ten check items chooses the picture
// fields compared (the library's QuickFlds preference); the clear button empties the field
// without searching. The main window owns it and gives it the field, the delay and the view
// shown; the view turns the text into criteria of its own filter.
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QTimer;
class TMainFrameView;

// The wait before a search: every restart begins it again, and it runs out once.
class TSearchDelay {
public:
    virtual ~TSearchDelay() = default;
    virtual void Restart(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    // Run when the wait runs out.
    std::function<void()> OnElapsed;
};

// The wait on a single-shot timer (the main window's TimerQuickSearch).
class TTimerSearchDelay : public TSearchDelay {
public:
    explicit TTimerSearchDelay(QTimer* timer);
    void Restart(int ms) override;
    void Stop() override;
    bool Running() const override;

private:
    QTimer* FTimer;
};

class TQuickSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 400;
    // Caption, Keywords (Exact) and Filename (With path).
    static constexpr int DefaultFields = 21;
    static constexpr int FieldCount = 10;
    // The bit of QuickFlds of each menu item, in menu order.
    static const std::array<int, FieldCount> FieldBits;

    TQuickSearch(QLineEdit* field, QObject* parent);
    ~TQuickSearch() override;

    // The wait before a search; the previous one is dropped.
    void SetDelay(std::unique_ptr<TSearchDelay> delay);
    TSearchDelay* Delay() const { return FDelay.get(); }
    // The view shown (nil for none).
    std::function<TMainFrameView*()> CurrentView;

    // The check marks from QuickFlds (the preferences' value, the default without them).
    void SetupQuickFilterFlds();
    // The bits of the checked items.
    int CheckedFields() const;
    // A click on one of the ten items: its mark has toggled; the search waits again and the
    // choice is stored.
    void OnChangedQuickCriteria(QAction* item);
    // A change of the field's text by the user.
    void EditQuickSearchChange();
    // The search now: the view filters for the field's text and shows what it found. A failing
    // search leaves the view as it was.
    void TimerQuickSearchTimer();
    // Empties the field without a search, and the view drops its quick filter.
    void ClearQuickSearch();
    // The clear button: the clearing is queued, as the message it stands for.
    void dxBarBtnClearQuickSearchClick();
    // Before another view is shown: the field emptied and the old view's quick filter dropped.
    void ClearBeforeViewSwitch(TMainFrameView& old);

    QLineEdit* Field() const { return FField; }
    // The drop-down of the ten items, and the items in menu order.
    QMenu* BtnQuickFilterFlds() const { return FFieldsMenu; }
    QAction* Item(int index) const { return FItems[std::size_t(index)]; }
    QAction* ClearButton() const { return FClearButton; }
    bool Clearing() const { return FClearing; }

private:
    QLineEdit* FField;
    std::unique_ptr<TSearchDelay> FDelay;
    QMenu* FFieldsMenu = nullptr;
    std::array<QAction*, FieldCount> FItems{};
    QAction* FClearButton = nullptr;
    bool FClearing = false;
};
