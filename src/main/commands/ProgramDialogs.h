#pragma once
// The windows of the dialogs floor that live for the whole run or read the program's
// preferences: the slide show (made here, reached through FormSlideShow), and the preference
// hooks of the PDF reader warning and the raw-decoder notice. TMainProgram connects them after
// the views exist and lets go of them before the main window goes.
#include "dialogs/slideshow/SlideShow.h"

#include <memory>

class TAmPrefs;
class TFormMainFrm;

// The slide show's preferences as the program's preferences hold them.
TSlideShowPrefs SlideShowPrefsFrom(const TAmPrefs& prefs);

class TProgramDialogs {
public:
    explicit TProgramDialogs(TFormMainFrm& mainFrm);
    ~TProgramDialogs();
    TProgramDialogs(const TProgramDialogs&) = delete;
    TProgramDialogs& operator=(const TProgramDialogs&) = delete;

    TFormSlideShow& SlideShow() const { return *FSlideShow; }

private:
    std::unique_ptr<TFormSlideShow> FSlideShow;
};
