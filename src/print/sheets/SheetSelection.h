#pragma once
// Which pictures go on a contact sheet: the wizard's choice as a selection filter, and the sheet's
// own library built from it (the chosen pictures, and the albums and sub-albums that lead to them).
// Model code on the library's classes; the caller owns both libraries.
#include <functional>

class TCvIndexFile;
class TFilterCriteria;
class TPicFilter;

enum TSheetChoice { scAllPictures, scUseFilter, scSelectedPictures, scSelectedAlbums };

// Empties selection and fills it for the choice: the view's selected pictures (added by
// addSelectedPictures), a copy of the user's filter, or one criterion copied from the chosen
// albums; all pictures leave it empty.
void BuildSheetSelection(TSheetChoice choice, const TPicFilter& userFilter,
                         const TFilterCriteria& albumCriterion,
                         const std::function<void(TPicFilter&)>& addSelectedPictures, TPicFilter& selection);

// Clears target and copies into it, in the source's order, every picture that passes selection,
// and the albums holding them with only the plain sub-albums that lead to a copied picture. When
// selection chooses albums or sub-albums, every album is considered and those it does not choose
// (and their unchosen plain sub-albums) are dropped.
void BuildSheetLibrary(const TCvIndexFile& source, const TPicFilter& selection, TCvIndexFile& target);
