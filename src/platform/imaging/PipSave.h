#pragma once
// Encoding a session's image in one of the library's formats, with its metadata.
#include "platform/imaging/PipCore.h"

#include <string>

namespace pip {

std::string EncodeSession(Session& s, int format);

} // namespace pip
