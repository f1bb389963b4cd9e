#pragma once
// Read access to Windows-style ini files ("[Section]" headers, "Key=Value" lines, ";" comments),
// as the private-profile routines read them: sections and keys match without regard to case,
// values are trimmed and lose one pair of surrounding quotes. A missing file reads as empty.
#include <QString>

class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return FFileName; }
    // The value of the first matching key of the first matching section, else the default.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;

private:
    QString FFileName;
};
