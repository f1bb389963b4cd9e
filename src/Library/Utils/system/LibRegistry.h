#pragma once
// One-call registry routines: each opens the registry store, reads or writes one thing and
// lets go again, so callers hold no registry state. Booleans are the strings "True" and
// "False", integers 32-bit values. Reads of a missing key or value give the default; a value
// of the wrong type raises. Writes into a key that cannot be opened (the machine hive) do
// nothing; a settings file that cannot be written raises.
#include "platform/registry/RegistryStore.h"

#include <QString>
#include <QStringList>

qint32 ReadRegistryInteger(RegistryRoot root, const QString& key, const QString& name, qint32 defaultValue);
bool ReadRegistryBool(RegistryRoot root, const QString& key, const QString& name, bool defaultValue);
QString ReadRegistryString(RegistryRoot root, const QString& key, const QString& name);

void WriteRegistryString(RegistryRoot root, const QString& key, const QString& name, const QString& text);
void WriteRegistryBool(RegistryRoot root, const QString& key, const QString& name, bool value);
void WriteRegistryInteger(RegistryRoot root, const QString& key, const QString& name, qint32 value);

bool RegistryValueExists(RegistryRoot root, const QString& key, const QString& name);
bool RegistryKeyExists(RegistryRoot root, const QString& key);
void CreateRegistryKey(RegistryRoot root, const QString& key);
void DeleteRegistryKey(RegistryRoot root, const QString& key);
void DeleteRegistryValue(RegistryRoot root, const QString& key, const QString& name);

// Names sorted without regard to case, as comma text (a name holding a blank, a comma or a
// double quote is quoted); empty when the key does not open.
QString GetRegistryKeyNames(RegistryRoot root, const QString& key);
QString GetRegistryValueNames(RegistryRoot root, const QString& key);
