#pragma once
// The fixed table of paper sizes by Windows paper number, which printer drivers and the saved
// layouts both speak.
#include <QString>

#include <vector>

enum TPaperUnit { puInches = 0, puMillimetres = 1, puTenthsMm = 2 };

struct TPaperSize {
    int Id = -1;
    QString Name;
    double Width = -1;
    double Height = -1;
    int Unit = puTenthsMm;
};

// The rows in search order; "Custom" (-1 x -1) is the answer for an id not in the table.
const std::vector<TPaperSize>& PaperSizeTable();
TPaperSize FindPaperSize(int paperId);
// A length in the unit as inches.
double PaperUnitsToInches(double value, int unit);
