#pragma once
// TPdfDocControl: the document control that windows show PDF files in: it loads a file, shows its
// pages (with the document's outline beside them when the page mode asks for it) and has a
// toolbar of its own for paging and zooming that its owner shows or hides. The pages come from
// the PDF module (PdfPages.h), opened when the first control is made; the property pane's preview
// and the full-screen viewer create one each and keep it.
#include <QString>
#include <QWidget>

class QLabel;
class QToolBar;
class TPdfPages;

class TPdfDocControl : public QWidget {
    Q_OBJECT
public:
    // Raises std::runtime_error, naming the reason, when the PDF module cannot be opened.
    explicit TPdfDocControl(QWidget* parent = nullptr);
    ~TPdfDocControl() override;

    // Shows the file from its first page; false (and an empty control) when it is no readable
    // PDF or needs a password.
    bool LoadFile(const QString& fileName);
    QString FileName() const { return FFileName; }
    // "0" or "none": the pages alone; "1" or "bookmarks": the outline beside them. Other values
    // count as "none".
    void SetPageMode(const QString& mode);
    bool OutlineShown() const;
    void SetShowToolbar(bool show);
    bool ShowToolbar() const;

    int PageCount() const;
    // The page shown at the top, counted from 0; -1 without a document.
    int CurrentPage() const;
    void GoToPage(int page);

    // Where the pages are drawn.
    QWidget* PageArea() const;
    QToolBar* Toolbar() const { return FToolbar; }

private:
    void UpdatePageLabel();

    QString FFileName;
    TPdfPages* FPages;
    QToolBar* FToolbar;
    QLabel* FPageLabel;
};
