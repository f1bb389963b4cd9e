#pragma once
// Memory-manager status hooks for status reports. A replacement allocator may set them; the
// defaults report what the C++ runtime offers: the allocator's name, the resident memory of the
// process and the number of live tracked objects.
#include <QString>

#include <functional>

class TCvPersistent;
class TXMLNode;

extern std::function<void(QString& name)> MemMgrName;
extern std::function<qint64()> MemMgrBytesInUse;
extern std::function<void()> MemMgrCallbackA;
extern std::function<void(TCvPersistent* object, int detail, QString& text)> MemMgrDetailText;
// Adds the allocator's status under the XML node of a status report.
extern std::function<void(TXMLNode& reportNode)> MemMgrStatusXml;
extern std::function<void(QString& text)> MemMgrStateText;
extern std::function<void()> MemMgrCallbackB;
// Unset unless a custom leak checker takes over the leak summary.
extern std::function<bool()> MemMgrLeakCheckerActive;

// Puts the default hooks back (module start-up does this once).
void InitializeMmHelper();

// True when a custom leak checker says it is active; false while its hook is unset.
bool IsCustomLeakCheckerActive();

// Resident memory of this process in bytes (from /proc/self/statm); 0 when unavailable.
qint64 ProcessResidentBytes();
