#pragma once
// The library's print layouts: loaded from the print_layouts table into an XML tree grouped by
// paper size, the layouts of the page's paper (generated for a paper the library has none for),
// the selected layout, and drawing its pictures on the preview or the printer. The print preview
// owns one.
#include "print/layout/Layout.h"

#include <QStringList>

#include <memory>

class QPainter;
class TCvDB;
class TPrintPage;
class TXML;
class TXMLNode;

class TLayoutManager {
public:
    explicit TLayoutManager(TPrintPage& page);
    ~TLayoutManager();

    void LoadLayoutsFromDB(TCvDB* db);
    // The layouts text as built from the table, before parsing.
    static QString LayoutsText(TCvDB& db);
    void GetLayouts(QStringList& list);
    void SetLayoutIndex(int index);
    void ResetLayoutIndex() { FSelectedIndex = -1; }
    int LayoutIndex() const { return FSelectedIndex; }
    void SetPortrait(bool portrait);
    TXMLNode* GenerateDefaultLayouts(double shorter, double longer);
    TXMLNode* CurrentPaper() const { return FPaper; }
    TXML& Tree() const { return *FTree; }

    // Draws the selected layout's pictures: all of them, or after a crop drag only the moved ones.
    void DrawPictures(QPainter& canvas, bool forPreview);
    void DrawPicture(QPainter& canvas, TPrintPicture& picture, const TDrawInfo& info, bool forPreview);
    double PrintOffsetX(int printerDpi);
    double PrintOffsetY(int printerDpi);

    TLayout& Layout() { return *FLayout; }
    TPrintPage& Page() { return FPage; }
    void SetPictureList(TPrintPictureList* list) { FPictures = list; }

private:
    TPrintPage& FPage;
    std::unique_ptr<TXML> FTree;
    std::unique_ptr<TLayout> FLayout;
    TXMLNode* FPaper = nullptr;
    TXMLNode* FSelected = nullptr;
    int FSelectedIndex = -1;
    bool FPortrait = true;
    TPrintPictureList* FPictures = nullptr;
};

// P(i, n, extent, size): the leading edge of the i-th of n items of length size spread evenly
// along extent inside a quarter-inch margin.
double LayoutSpread(int i, int n, double extent, double size);

TXMLNode* AddLayout(TXMLNode* paper, const QString& name);
TXMLNode* AddPicture(TXMLNode* layout, const QVariant& width, const QVariant& height, const QVariant& left,
                     const QVariant& top);

// Writes the 30 built-in rows (15 for US Letter, the same 15 for A4) in one transaction; a
// failure rolls every row back and is raised.
void SetupInitialLayoutsInDb(TCvDB& db);
void AddLayoutToDb(TCvDB& db, const QString& guid, int seq, double paperWidth, double paperHeight,
                   const QString& name, bool rotated, const QString& pictureInfo);
