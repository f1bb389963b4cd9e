#pragma once
// The texts of a contact sheet's browser pages: the style sheet, the margin block, the preview's
// skeleton page, one thumbnail cell and the whole print page. Pure text functions, so the pages
// can be checked without a browser. Picture metadata may come from outside: every value is
// HTML-escaped after its "<br>" and line breaks become blanks, and the pages carry no script.
#include <QString>

#include <vector>

class TPict;

// The information lines under each thumbnail, in their printed order.
struct TSheetOptions {
    bool Caption = false;
    bool Date = false;
    bool FileName = false;
    bool FileSize = false;
    bool Dimensions = false;
    bool Comments = false;
    bool Keywords = false;
    bool Author = false;
    bool Copyright = false;
};

// Where the page's thumbnails come from: the server's port and the token every request carries.
struct TThumbAddress {
    int Port = 0;
    QString Token;
    // The picture's address; dt makes each one unique, so the browser never answers from its cache.
    QString For(const QString& pictId) const;
};

// "<br>" (any case) and CR LF, LF or CR each become one blank, then the text is HTML-escaped.
QString SheetText(const QString& value);

QString GetStyleSheet();
// The printer's physical offsets (printer pixels) as screen pixels: the integer quotient of the
// printer's and the screen's dots per inch divides them, as the page measurement does.
QString GetMarginsDiv(int vertMargin, int horzMargin, int vertRatio, int horzRatio);
QString GetSkeletonPage(const QString& marginsDiv, bool withPictures);
QString GetThumbHtml(const TPict& pict, const TSheetOptions& options, const TThumbAddress& address);

// The print page: one block per printed page of rowsPerPage rows of columns cells each, with the
// title and "Page p of P" at its head and the date at its foot, each block the paper's height in
// CSS pixels so the browser breaks pages exactly there. The cells are given already built.
struct TPrintPageLayout {
    int Columns = 0;
    int RowsPerPage = 0;
    int PaperWidthPx = 816;
    int PaperHeightPx = 1056;
    QString MarginsDiv;
    QString Date;
};
extern const QString kContactSheetTitle;
QString GetPrintPage(const std::vector<QString>& cells, const TPrintPageLayout& layout);
// The number of pages GetPrintPage writes for that many cells.
int PrintPageCount(int cells, int columns, int rowsPerPage);
