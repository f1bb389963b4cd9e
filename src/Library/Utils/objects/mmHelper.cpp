/*
 * Holds the program-wide hooks through which a status report asks about memory, and installs
 * defaults during static initialisation. The leak checker hook is the exception and stays empty. A
 * replacement assigns its own function over a default, and InitializeMmHelper undoes that by
 * overwriting every hook.
 */
#include "Library/Utils/objects/mmHelper.h"

#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectBase.h"

#include <unistd.h>

#include <fstream>

std::function<void(QString& name)> MemMgrName;
std::function<qint64()> MemMgrBytesInUse;
std::function<void()> MemMgrCallbackA;
std::function<void(TCvPersistent* object, int detail, QString& text)> MemMgrDetailText;
std::function<void(TXMLNode& reportNode)> MemMgrStatusXml;
std::function<void(QString& text)> MemMgrStateText;
std::function<void()> MemMgrCallbackB;
std::function<bool()> MemMgrLeakCheckerActive;

namespace {
// Must stay below the hooks: globals of one source file are initialised in order of definition, so
// they are constructed before being assigned here.
const bool gDefaultsSet = (InitializeMmHelper(), true);
} // namespace

qint64 ProcessResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long sizePages = 0;
    long long residentPages = 0;
    // A file that failed to open ends here too. The first number is read only to reach the second;
    // 2560 resident pages of 4096 bytes give 10485760.
    if (!(statm >> sizePages >> residentPages)) {
        return 0;
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? qint64(residentPages) * pageSize : 0;
}

void InitializeMmHelper() {
    MemMgrName = [](QString& name) { name = QStringLiteral("glibc malloc"); };
    MemMgrBytesInUse = [] { return ProcessResidentBytes(); };
    MemMgrCallbackA = [] {};
    MemMgrDetailText = [](TCvPersistent*, int, QString& text) {
        text = QStringLiteral("not applicable to this memory manager");
    };
    MemMgrStatusXml = [](TXMLNode& reportNode) {
        TXMLNode* status = reportNode.AddChild();
        status->SetName(QStringLiteral("MemoryStatus"));
        status->AddAttribute(QStringLiteral("status"),
                             QStringLiteral("status hook not set by memory manager"));
    };
    MemMgrStateText = [](QString& text) {
        text = QString::number(TObjectBase::LiveObjectCount()) + " tracked objects alive";
    };
    MemMgrCallbackB = [] {};
    MemMgrLeakCheckerActive = nullptr;
}

bool IsCustomLeakCheckerActive() {
    // Calling an empty std::function throws, so the hook is tested first.
    return MemMgrLeakCheckerActive && MemMgrLeakCheckerActive();
}
