/*
 * Decides by class name whether an object gets a creation call stack or leak tracking without
 * being asked for. Four comma texts come in, two from the registry and two from an ini file, and
 * for each of the two lists a non-empty registry text replaces the ini text. The chosen text is
 * kept twice, as sorted upper-case names for searching and in its own letter case. The free
 * functions at the end put the question to one shared instance; nothing here locks, so loading has
 * to be over before other threads ask.
 */
#include "Library/Utils/objects/ObjectBaseCreateParms.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/WebUtils.h"
#include "Library/Utils/system/IniFile.h"
#include "Library/Utils/system/LibRegistry.h"

#include <algorithm>

namespace {

QString SourceOf(const QString& registryText, const QString& iniText) {
    if (!registryText.isEmpty()) {
        return QStringLiteral("reg"); // the registry wins
    }
    return iniText.isEmpty() ? QStringLiteral("none") : QStringLiteral("ini");
}

void FillLists(const QString& registryText, const QString& iniText, QStringList& upper, QStringList& names) {
    // One text is taken whole and the two are not merged: registry "A,B" with ini "C" gives A and
    // B. The emptiness test has to match the one in SourceOf, or the reported source would not fit
    // the list.
    names = SplitCommaText(registryText.isEmpty() ? iniText : registryText);
    upper.clear();
    for (const QString& name : names) {
        upper << name.toUpper();
    }
    // The default sort is case-sensitive, the same order binary_search uses in Contains. Another
    // order here would make lookups miss names that are in the list.
    upper.sort();
    names.sort(Qt::CaseInsensitive);
}

bool Contains(const QStringList& sortedUpper, const char* className) {
    // With nothing configured this saves converting and upper-casing the class name on each
    // lookup.
    if (sortedUpper.isEmpty()) {
        return false;
    }
    const QString key = QString::fromLatin1(className).toUpper();
    return std::binary_search(sortedUpper.begin(), sortedUpper.end(), key);
}

} // namespace

TObjectBaseCreateParms::TObjectBaseCreateParms() {
    LoadParameters();
}

TObjectBaseCreateParms::TObjectBaseCreateParms(const TCreateParmsTexts& texts) {
    LoadParameters(texts);
}

void TObjectBaseCreateParms::LoadParameters() {
    CvGuard("TObjectBaseCreateParms.LoadParameters failed: ", [&] { LoadParameters(ReadSourceTexts()); });
}

void TObjectBaseCreateParms::LoadParameters(const TCreateParmsTexts& texts) {
    CvGuard("TObjectBaseCreateParms.LoadParameters failed: ", [&] {
        CallstackClassesSource = SourceOf(texts.RegistryCallstackClasses, texts.IniCallstackClasses);
        LeakTrackerClassesSource = SourceOf(texts.RegistryLeakTrackerClasses, texts.IniLeakTrackerClasses);
        FillLists(texts.RegistryCallstackClasses, texts.IniCallstackClasses, CallstackClasses,
                  CallstackClassNames);
        FillLists(texts.RegistryLeakTrackerClasses, texts.IniLeakTrackerClasses, LeakTrackerClasses,
                  LeakTrackerClassNames);
    });
}

bool TObjectBaseCreateParms::HasAutoCallstack(const TCvClassInfo& cls) const {
    return Contains(CallstackClasses, cls.Name);
}

bool TObjectBaseCreateParms::HasAutoLeakTracking(const TCvClassInfo& cls) const {
    return Contains(LeakTrackerClasses, cls.Name);
}

TCreateParmsTexts TObjectBaseCreateParms::ReadSourceTexts() {
    // The machine hive is read-only here, so the key is only read, never created.
    const QString key = QStringLiteral("Software\\Corvane\\Vantrel");
    const QString callstackName = QStringLiteral("ObjectBaseAutoCallstackClasses");
    const QString leakName = QStringLiteral("ObjectLeakTrackerAutoClasses");
    const QString dataDir = ReadRegistryString(HKEY_LOCAL_MACHINE, key, QStringLiteral("DataDir"));
    // DataDir is stored in the Windows form; either separator is read.
    QString iniPath = dataDir + QStringLiteral("\\corvane.ini");
    iniPath.replace('\\', '/');
    const TIniFile ini(iniPath);
    const QString section = QStringLiteral("String");
    // The values follow the field order of TCreateParmsTexts, registry before ini. All four are
    // strings, so a swapped pair would still compile.
    return {ReadRegistryString(HKEY_LOCAL_MACHINE, key, callstackName),
            ReadRegistryString(HKEY_LOCAL_MACHINE, key, leakName),
            ini.ReadString(section, callstackName, QString()), ini.ReadString(section, leakName, QString())};
}

bool IsAutoCallstackClass(const TCvClassInfo& cls) {
    return ObjectBaseCreateParms && ObjectBaseCreateParms->HasAutoCallstack(cls);
}

bool IsLeakTrackerAutoClass(const TCvClassInfo& cls) {
    return ObjectBaseCreateParms && ObjectBaseCreateParms->HasAutoLeakTracking(cls);
}
