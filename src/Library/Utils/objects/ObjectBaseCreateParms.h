#pragma once
// Which classes get a creation call stack or leak tracking automatically: read once at start-up
// from the machine-wide registry key and the ini file its DataDir names. Written only while the
// module starts; read afterwards from any thread.
#include "Library/Utils/core/streams/CvPersistent.h"

#include <QString>
#include <QStringList>

// The four source texts: the class lists as comma text from the registry and from the ini file.
struct TCreateParmsTexts {
    QString RegistryCallstackClasses;
    QString RegistryLeakTrackerClasses;
    QString IniCallstackClasses;
    QString IniLeakTrackerClasses;
};

class TObjectBaseCreateParms {
public:
    // Loads the parameters from the registry and the ini file.
    TObjectBaseCreateParms();
    // Loads the parameters from texts read elsewhere.
    explicit TObjectBaseCreateParms(const TCreateParmsTexts& texts);

    void LoadParameters();
    void LoadParameters(const TCreateParmsTexts& texts);

    bool HasAutoCallstack(const TCvClassInfo& cls) const;
    bool HasAutoLeakTracking(const TCvClassInfo& cls) const;

    QString CallstackClassesSource = QStringLiteral("none");
    QString LeakTrackerClassesSource = QStringLiteral("none");
    QStringList CallstackClasses;      // upper-cased, sorted
    QStringList CallstackClassNames;   // own letter case, sorted
    QStringList LeakTrackerClasses;    // upper-cased, sorted
    QStringList LeakTrackerClassNames; // own letter case, sorted

    // Reads the registry values and the ini file.
    static TCreateParmsTexts ReadSourceTexts();
};

// Ask ObjectBaseCreateParms; false while it does not exist.
bool IsAutoCallstackClass(const TCvClassInfo& cls);
bool IsLeakTrackerAutoClass(const TCvClassInfo& cls);
