/*
 * Answers which paper belongs to a Windows paper number and converts lengths to inches. A row's
 * sides are in the row's own unit, so callers pass Unit on to PaperUnitsToInches along with a
 * side.
 */
#include "print/printer/PaperSizes.h"

const std::vector<TPaperSize>& PaperSizeTable() {
    // Built at the first call and then shared. Width is not always the shorter side: Ledger is 17
    // x 11. The first row also names the paper when there is no device.
    static const std::vector<TPaperSize> table = {
        {1, "Letter", 8.5, 11, puInches},
        {5, "Legal", 8.5, 14, puInches},
        {9, "A4", 210, 297, puMillimetres},
        {24, "C Sheet", 17, 22, puInches},
        {25, "D Sheet", 22, 34, puInches},
        {26, "E Sheet", 34, 44, puInches},
        {2, "Letter Small", 8.5, 11, puInches},
        {3, "Tabloid", 11, 17, puInches},
        {4, "Ledger", 17, 11, puInches},
        {6, "Statement", 5.5, 8.5, puInches},
        {7, "Executive", 7.25, 10.5, puInches},
        {8, "A3", 297, 420, puMillimetres},
        {10, "A4 Small", 210, 297, puMillimetres},
        {11, "A5", 148, 210, puMillimetres},
        {12, "B4", 250, 354, puMillimetres},
        {13, "B5", 182, 257, puMillimetres},
        {14, "Folio", 8.5, 13, puInches},
        {15, "Quatro", 215, 275, puMillimetres},
        {16, "10x14", 10, 14, puInches},
        {17, "11x17", 11, 17, puInches},
        {18, "Note", 8.5, 11, puInches},
        {19, "#9 Envelope", 3.875, 8.875, puInches},
        {20, "#10 Envelope", 4.125, 9.5, puInches},
        {21, "#11 Envelope", 4.5, 10.375, puInches},
        {22, "#12 Envelope", 4.75, 11, puInches},
        {23, "#14 Envelope", 5, 11.5, puInches},
        {27, "DL Envelope", 110, 220, puMillimetres},
        {28, "C5 Envelope", 162, 229, puMillimetres},
        {29, "C3 Envelope", 324, 458, puMillimetres},
        {30, "C4 Envelope", 229, 324, puMillimetres},
        {31, "C6 Envelope", 114, 162, puMillimetres},
        {32, "C65 Envelope", 114, 229, puMillimetres},
        {33, "B4 Envelope", 250, 353, puMillimetres},
        {34, "B5 Envelope", 176, 250, puMillimetres},
    };
    return table;
}

TPaperSize FindPaperSize(int paperId) {
    for (const TPaperSize& row : PaperSizeTable()) {
        if (row.Id == paperId) {
            return row;
        }
    }
    // A caller recognises the miss by the id -1 and must not use the sides, which are -1 too.
    return TPaperSize{-1, "Custom", -1, -1, puTenthsMm};
}

double PaperUnitsToInches(double value, int unit) {
    // 210 millimetres and 2100 tenths both give 8.27 inches. Inches, and any unit not listed, pass
    // unchanged.
    switch (unit) {
    case puMillimetres:
        return value / 25.4;
    case puTenthsMm:
        return value / 254;
    default:
        return value;
    }
}
