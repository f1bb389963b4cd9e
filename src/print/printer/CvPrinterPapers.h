#pragma once
// The papers the selected printer's driver offers: name, paper number and size in tenths of a
// millimetre (width the shorter side). One program-wide list, refilled when a window needs the
// current printer's papers.
#include <QPageSize>
#include <QString>

#include <vector>

struct TCvPrinterPaper {
    QString Name;
    int PaperSize = 0;
    int Width = 0;
    int Height = 0;
};

class TCvPrinterPapers {
public:
    // Reads the selected printer's papers; false when no printer can be selected.
    bool LoadPapers();
    // Fills the list from page sizes as a driver reports them.
    void LoadFrom(const QList<QPageSize>& sizes);
    void Clear();
    int Count() const { return static_cast<int>(FPapers.size()); }
    const TCvPrinterPaper& GetPaper(int index) const;
    const TCvPrinterPaper* FindPaperByPaperSize(int paperId) const;

private:
    std::vector<TCvPrinterPaper> FPapers;
};

TCvPrinterPapers& PrinterPapers();
