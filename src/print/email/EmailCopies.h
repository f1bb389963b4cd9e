#pragma once
// The copies the e-mail wizard sends: made in a private folder of this process (mode 0700, so no
// other user can plant files or links there), named so that no mail tool splits their paths,
// and removed without following symbolic links.
#include <QString>

// The wizard's folder, with its trailing "/", inside this process's private temporary folder.
QString GetEmailTempFolder();
// The name with ",", "'", '"', "%", "\" and control characters made "_": xdg-email passes paths
// through mailto links, and Thunderbird's compose list splits at commas.
QString SafeCopyName(const QString& fileName);
// The target when no such file exists, else base + "_01" + extension, "_02", ... the first free.
QString UniqueTarget(const QString& target);
// Deletes every file and sub-folder of the folder and keeps the folder. A symbolic link is
// removed itself, never what it points to.
void CleanupEmailFiles(const QString& folder);
