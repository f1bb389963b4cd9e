#include "main/AlbumView.h"
