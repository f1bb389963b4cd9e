// "Scanner Settings": what it shows of a device and what it writes back.
#include "devices/capture/TwainDevProperties.h"
#include "dialogs/files/FilenameFormatPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Feeds settings structs through LoadFrom and SaveTo of a form that is never shown, and checks
// what the widgets hold and what lands back in the struct. It goes from the DPI text to the import
// format and then to the destination, which a single form saves twice to show how the global
// setting takes over.
TEST(TwainDevProperties, DpiFormatsAndDestinationRoundTrip) {
    const struct {
        const char* Dpi;
        int Saved;
    } dpis[] = {{"Auto", 0}, {"auto", 0}, {"600", 600}, {"75", 75}, {"fast", 0}};
    for (const auto& d : dpis) {
        TTwainDevSettings device;
        // A start value of 300 makes each saved 0 the work of SaveTo: "fast" is no number and ends
        // as 0, just like "Auto", instead of leaving 300 in place.
        device.TwainDpi = 300;
        TFormTwainDevProperties form;
        form.LoadFrom(device);
        EXPECT_EQ(form.cbDPI->currentText(), "300");
        form.cbDPI->setCurrentText(d.Dpi);
        form.SaveTo(device);
        EXPECT_EQ(device.TwainDpi, d.Saved) << d.Dpi;
    }
    // Shown and saved formats: the device's native one shows (and saves) as JPEG.
    for (auto [loaded, shownJpeg, saved] :
         {std::tuple{0, true, 0}, {1, false, 1}, {2, false, 2}, {3, true, 0}}) {
        TTwainDevSettings device;
        device.ImportFormat = loaded;
        TFormTwainDevProperties form;
        form.LoadFrom(device);
        EXPECT_EQ(form.rbJpeg->isChecked(), shownJpeg) << loaded;
        EXPECT_EQ(form.cbDPI->currentText(), "Auto");
        form.SaveTo(device);
        EXPECT_EQ(device.ImportFormat, saved) << loaded;
    }
    TTwainDevSettings device;
    device.Name = "HP ScanJet";
    device.UseGlobal = false;
    device.ImportFolder = "/pictures/scans/";
    device.ImportFilename = "<OrigName>";
    device.ImportCompression = 75;
    TFormTwainDevProperties form;
    form.LoadFrom(device);
    EXPECT_EQ(form.Preview->FixedPart(), "/pictures/scans/");
    EXPECT_EQ(form.EditScanCompression->value(), 75);
    form.cbEpsonMode->setChecked(true);
    form.SaveTo(device);
    EXPECT_EQ(device.ImportFolder, "/pictures/scans/");
    EXPECT_TRUE(device.TwainAlternateMode);
    // The first save kept the folder; with the box ticked, the same form now empties folder and
    // file name in the struct.
    form.cbUseGlobal->setChecked(true);
    form.SaveTo(device);
    EXPECT_TRUE(device.UseGlobal);
    EXPECT_TRUE(device.ImportFolder.isEmpty());
    EXPECT_TRUE(device.ImportFilename.isEmpty());
}

} // namespace
