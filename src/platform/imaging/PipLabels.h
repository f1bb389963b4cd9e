#pragma once
// The names under which metadata items are reported. Libraries search their pictures' metadata
// lines by these names (the searchable items a library is created with), so items whose
// Exiv2 label differs from the program's own name are reported under the program's name.
#include <QString>

#include <string>

namespace pip {

// The program's name for an Exiv2 key ("Exif.Image.Make" gives "Make"), or the label given.
QString ItemLabel(const std::string& key, const std::string& exivLabel);

} // namespace pip
