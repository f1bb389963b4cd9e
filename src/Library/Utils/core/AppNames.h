#pragma once
// The fixed names the whole suite uses for its files, registry keys and named objects, one
// routine each so that every subsystem spells them the same way.
#include <QString>

QString GetThumbCacheFileName();  // "amthumbs.cvd"
QString GetAppRegistryKey();      // "Software\Corvane\Ambrelis Pro", under the current user
QString GetPicToolsRegistryKey(); // the external tools: GetAppRegistryKey + "\PicTools"
QString GetLogFileName();         // "ambrelis.log"
QString GetHelpFileName();        // "ambrelis.chm"
QString GetDiscFeatureName();     // "Discavo", the photo-disc feature in disc texts and folder names
QString GetViewerName();          // "Vistrel", the viewer written onto exported discs
QString GetPrefsIniFileName();    // "amprefs.ini"
QString GetBackupFilePrefix();    // "corvane_"
QString GetSingleInstanceName();  // "adAMSem"
QString GetLegacyIndexFileName(); // "corvane.cnx", the binary index file of older versions
