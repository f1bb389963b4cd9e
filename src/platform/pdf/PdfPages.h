#pragma once
// The pages of a PDF file on Qt PDF, with the document's outline beside them: kept in a module of
// its own (libampdfview.so) that is opened when the first document control is made, so a start
// that shows no PDF never loads Qt PDF. Callers see only this interface; user-interface thread
// only.
#include <QString>

#include <functional>

class QWidget;

class TPdfPages {
public:
    virtual ~TPdfPages() = default;
    // The pages' widget, a child of the parent it was made for; deleting it deletes this object.
    virtual QWidget* Widget() = 0;
    // Shows the file from its first page; false (and no pages) when it is no readable PDF or
    // needs a password.
    virtual bool Load(const QString& fileName) = 0;
    virtual int PageCount() const = 0;
    // The page shown at the top, counted from 0; -1 without a document.
    virtual int CurrentPage() const = 0;
    // A page outside the document is ignored.
    virtual void GoToPage(int page) = 0;
    virtual void SetOutlineShown(bool shown) = 0;
    virtual bool OutlineShown() const = 0;
    // Above 1 zooms in; the zoom then stays until FitToWidth.
    virtual void Zoom(double factor) = 0;
    virtual void FitToWidth() = 0;
    // Where the pages are drawn.
    virtual QWidget* PageArea() const = 0;

    std::function<void()> OnPageChanged;
};

// New pages in the parent, or null with the reason in *error when the module cannot be opened.
TPdfPages* CreatePdfPages(QWidget* parent, QString* error = nullptr);

// The module's one entry.
using TCreatePdfPagesFn = TPdfPages* (*)(QWidget* parent);
inline constexpr const char* kPdfPagesModule = "libampdfview.so";
inline constexpr const char* kCreatePdfPagesEntry = "AmCreatePdfPages";
