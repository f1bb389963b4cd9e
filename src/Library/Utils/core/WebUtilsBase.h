#pragma once
// Helper routines of the web-facing and debugging code: pointer texts with links for object
// reports, padding texts, HTML and URL escaping, durations, proper case, the network-path test
// and the program's registry key, with the general utilities they share under their names here.
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"

#include <QString>
#include <QStringList>

// "nil" for no address; else at least eight upper-case hexadecimal digits, "$" in front with
// dollar, and with link the text wrapped in the object-statistics link of the status pages.
QString PointerToString(const void* address, bool dollar, bool link);

// n dashes / n blanks; empty for n <= 0.
QString DashString(int n);
QString BlankString(int n);

// "&", "<", ">" and '"' as HTML entities, and the apostrophe too when asked.
QString WebSafeString(const QString& text, bool apostrophe);

// The lines joined by ", ".
QString JoinLines(const QStringList& lines);

// A duration in days as "1 days 2 hrs 3 min 4 sec 5 ms", leaving out the parts that are 0.
QString DurationToStr(double days);

// Lower case, then the first character and every one after a blank or a comma upper-cased.
QString ProperCase(const QString& text);

// Letters, digits, "-", "." and "@" stay; a blank becomes "+"; every other byte (UTF-8) "%HH".
QString UrlEncode(const QString& text);

// "&", "<", ">", '"', blank and "#" as %26 %3C %3E %22 %20 %23; line breaks as the decimal
// codes %13%10, %13 and %10 that peers expect; with apostrophe also "'" as %27.
// Failure: plain exception "WebEscapeString Failed: " + message.
QString WebEscapeString(const QString& text, bool apostrophe);

// True for a UNC-style path ("\\server" or "//server") and for a path on a network mount.
bool IsNetworkPath(const QString& path);

// The program's registry key under the current user, "Software\Corvane\Ambrelis Pro".
QString GetProgramRegistryKey();

// The general utilities under the names the web-facing code calls them by.
// LoadTextFile with the failure text "wLoadTextFile failed:".
QString wLoadTextFile(const QString& path);
qint64 GetFileSizeByName(const QString& path);    // GetFileSize64
QString GetFileExtUpper(const QString& fileName); // UpperExtension
bool SameFloat(double a, double b);               // FloatsEqual

namespace WebUtilsBase {
using ::ClearFloatExceptions;
using ::FormattedSizeInt;
using ::IsPictureFile;
using ::ListFreeObjects;
using ::MakeLanguageId;
using ::MakeLocaleId;
using ::SafeFileExists;
using ::SafeFloatToStr;
using ::SafeFloatToStrF;
using ::SaveTextFile;
using ::StringListFreeObjects;
using ::StrToIntDefTrim;
using ::TemporaryFilename;
} // namespace WebUtilsBase
