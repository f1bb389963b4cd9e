#pragma once
// The picture module's routines that load, shrink and save images through the image object,
// and read the first page of PDF files.
#include <QString>

#include <functional>

class TCvImageBox;

// Shows an error box to the user; the windows install it at start-up. Without one the text goes
// to the debugger output.
using TPictErrorBox = std::function<void(const QString& caption, const QString& text)>;
void SetPictErrorBox(TPictErrorBox box);

// The raw-decoding switches and automatic rotation of the picture settings, and the extra WIC
// file types when asked; nothing without settings.
void ApplyPictureSettings(TCvImageBox& box, bool withWicTypes = true);

// Lets picture records ask the imaging layer which raw extensions its decoder reads
// (TPict::NeedsRawCodec), the list read on the first question; VerifyPolyimage does it once
// the library is there.
void RegisterRawDecoderCheck();
// True when the imaging library is loaded; otherwise shows the error box and returns false.
bool VerifyPolyimage();

// Saves the source as JPEG, shrunk to the largest side when it is bigger. An empty destination
// becomes a new file with the source's name and the extension ".jpg" in a private folder of its
// own; dest then holds its name. width and height are the saved size.
bool SaveResizedImage(const QString& source, QString& dest, int largestSide, int filter, int quality,
                      int& width, int& height);

// Loads a file into the image object with the picture settings; on failure false with the
// reason in errorText (never raises).
bool LoadImageBox(TCvImageBox& box, const QString& fileName, QString& errorText);

// The size of the first page in points; false with -1 and -1 when the file has no page.
bool GetPdfPageSize(const QString& pdfFile, double& width, double& height);
// Renders the first page at the resolution into the image object.
bool LoadPdfPageIntoImageBox(TCvImageBox& box, const QString& pdfFile, QString& errorText, int dpi);

// Shows the error box from any thread: widgets live on the user-interface thread, so a call
// from a worker is queued there. Without an application or a box the text goes to the
// debugger output.
void ShowPictErrorBox(const QString& caption, const QString& text);
