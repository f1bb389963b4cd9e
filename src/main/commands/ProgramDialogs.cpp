/*
 * Makes the slide show window and gives it and two notices access to the program's preferences.
 * TProgramDialogs owns the slide show, while the rest of the program reaches it through the global
 * FormSlideShow. Preferences are read when a hook is called, not when it is set, so changes count
 * from the next call. The destructor takes the hooks and the global back.
 */
#include "main/commands/ProgramDialogs.h"

#include "admin/AmPrefs.h"
#include "dialogs/viewer/DownloadCodecs.h"
#include "dialogs/viewer/PDFViewerWarning.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"

namespace {

// TColor keeps red in the lowest byte, then green, then blue. For example 0x00FF8000 gives red 0,
// green 128, blue 255. The top byte is ignored.
QColor DialogQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

// Returns a copy, so later changes to the preferences don't reach it. A new slide show preference
// has to be added here as well.
TSlideShowPrefs SlideShowPrefsFrom(const TAmPrefs& prefs) {
    TSlideShowPrefs p;
    p.SSDelay = prefs.GetSSDelay();
    p.SSRandom = prefs.SSRandom;
    p.CycleSlideShow = prefs.CycleSlideShow;
    p.SSUseTrans = prefs.SSUseTrans;
    p.SSTransDelay = prefs.SSTransDelay;
    p.SSTransEffect = prefs.SSTransEffect;
    p.SSUseFilter = prefs.SSUseFilter;
    p.SSResizeMethod = prefs.SSResizeMethod;
    p.SSUseCap = prefs.SSUseCap;
    p.SSUseFname = prefs.SSUseFname;
    p.FSBackgroundColor = DialogQColor(prefs.FSBackgroundColor);
    p.MaxScaling = prefs.MaxScaling;
    p.FSVideoSize = prefs.FSVideoSize;
    p.FSStartVideos = prefs.FSStartVideos;
    p.FontName = prefs.SSFont.Name;
    p.FontSize = prefs.SSFont.Size;
    p.FontColor = DialogQColor(prefs.SSFont.Color);
    p.FontBold = prefs.SSFont.Bold;
    p.FontItalic = prefs.SSFont.Italic;
    p.FontUnderline = prefs.SSFont.Underline;
    p.CaptionAutoSize = prefs.CaptionAutoSize;
    p.CaptionFixedSize = prefs.CaptionFixedSize;
    p.CaptionFixedHt = prefs.CaptionFixedHt;
    p.CaptionMaxHt = prefs.CaptionMaxHt;
    return p;
}

TProgramDialogs::TProgramDialogs(TFormMainFrm& mainFrm) : FSlideShow(std::make_unique<TFormSlideShow>()) {
    FormSlideShow = FSlideShow.get();
    // Without loaded preferences the slide show runs on the defaults of TSlideShowPrefs.
    FSlideShow->ReadPrefs = [] { return AmPrefs ? SlideShowPrefsFrom(*AmPrefs) : TSlideShowPrefs(); };
    FSlideShow->SelectDisplayedPic = [&mainFrm](int startIndex, int lastIndex) {
        if (auto* view = dynamic_cast<TFormBaseView*>(mainFrm.GetCurrentBaseView())) {
            view->SelectDisplayedPic(startIndex, lastIndex, false);
        }
    };
    SetPDFWarningIgnoreHandler([] {
        if (AmPrefs) {
            AmPrefs->IgnorePDFWarning = true;
            AmPrefs->SaveIfWritable();
        }
    });
    // The first hook tells whether to show the notice, and without preferences it says yes. The
    // second turns the notice off in the loaded preferences and, unlike the PDF hook above, does
    // not save them itself.
    SetRawCodecNoticePrefs([] { return !AmPrefs || AmPrefs->DisplayCodecDlg; },
                           [] {
                               if (AmPrefs) {
                                   AmPrefs->DisplayCodecDlg = false;
                               }
                           });
}

TProgramDialogs::~TProgramDialogs() {
    // Empty handlers replace the lambdas set in the constructor. The global is cleared here
    // because FSlideShow is destroyed only after this body ends, so the pointer never refers to a
    // deleted window.
    SetPDFWarningIgnoreHandler({});
    SetRawCodecNoticePrefs({}, {});
    FormSlideShow = nullptr;
}
