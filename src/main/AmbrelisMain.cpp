// Entry point of the main program.
#include "Library/Utils/WebUtils.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Tracked objects and their leak summary live from here to the end of main.
    const TWebUtilsModule webUtils;
    std::puts("Ambrelis: the library model is built; the program has no window yet.");
    return 0;
}
