#pragma once
// The version of the FFmpeg libraries the movie layer runs on, for the program's system
// information.
#include <QString>

// "FFmpeg " and FFmpeg's own version text, then the libavformat and libavcodec versions.
QString FFmpegVersionText();
// FFmpeg offers an encoder of that name ("wmv1", "wmav2").
bool FFmpegHasEncoder(const char* name);
