/*
 * Reads, writes and lists registry values through the one default RegistryStore, fetched anew for
 * each call. String and boolean reads share a helper that tells a missing value from one of the
 * wrong type: the first gives no value, the second raises RegistryError. Integer reads apply the
 * same rule themselves, and booleans are stored as text, so writing one goes through the string
 * writer.
 */
#include "Library/Utils/system/LibRegistry.h"

#include "Library/Utils/core/lists/CommaText.h"

#include <algorithm>

namespace {

RegistryStore& Store() {
    return RegistryStore::Default();
}

// Reads a value that must be a string; no value when key or value is missing.
std::optional<QString> ReadStringValue(RegistryRoot root, const QString& key, const QString& name) {
    const auto value = Store().ReadValue(root, key, name);
    if (!value) {
        return std::nullopt;
    }
    if (value->Type != RegistryDataType::String) {
        throw RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
    }
    return value->Text;
}

// Takes the list by value because it sorts it in place; names that differ only in case may come
// out in either order.
QString SortedCommaText(QStringList names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return JoinCommaText(names);
}

} // namespace

qint32 ReadRegistryInteger(RegistryRoot root, const QString& key, const QString& name, qint32 defaultValue) {
    const auto value = Store().ReadValue(root, key, name);
    if (!value) {
        return defaultValue;
    }
    if (value->Type != RegistryDataType::Integer) {
        throw RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
    }
    return value->Integer;
}

bool ReadRegistryBool(RegistryRoot root, const QString& key, const QString& name, bool defaultValue) {
    const auto text = ReadStringValue(root, key, name);
    // An empty string counts as not set, so it gives the default like a missing value.
    if (!text || text->isEmpty()) {
        return defaultValue;
    }
    // Any other text is false, not the default: a stored "1" reads as false.
    return text->toUpper() == QLatin1String("TRUE");
}

QString ReadRegistryString(RegistryRoot root, const QString& key, const QString& name) {
    // A missing value and a stored empty string look alike to the caller; RegistryValueExists
    // tells them apart.
    return ReadStringValue(root, key, name).value_or(QString());
}

void WriteRegistryString(RegistryRoot root, const QString& key, const QString& name, const QString& text) {
    Store().WriteValue(root, key, name, RegistryValue::FromString(text));
}

void WriteRegistryBool(RegistryRoot root, const QString& key, const QString& name, bool value) {
    WriteRegistryString(root, key, name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void WriteRegistryInteger(RegistryRoot root, const QString& key, const QString& name, qint32 value) {
    Store().WriteValue(root, key, name, RegistryValue::FromInteger(value));
}

bool RegistryValueExists(RegistryRoot root, const QString& key, const QString& name) {
    // No type check here, so a value of any type counts.
    return Store().ReadValue(root, key, name).has_value();
}

bool RegistryKeyExists(RegistryRoot root, const QString& key) {
    return Store().KeyExists(root, key);
}

void CreateRegistryKey(RegistryRoot root, const QString& key) {
    Store().CreateKey(root, key);
}

void DeleteRegistryKey(RegistryRoot root, const QString& key) {
    Store().DeleteKey(root, key);
}

void DeleteRegistryValue(RegistryRoot root, const QString& key, const QString& name) {
    Store().DeleteValue(root, key, name);
}

QString GetRegistryKeyNames(RegistryRoot root, const QString& key) {
    return SortedCommaText(Store().SubKeyNames(root, key));
}

QString GetRegistryValueNames(RegistryRoot root, const QString& key) {
    return SortedCommaText(Store().ValueNames(root, key));
}
