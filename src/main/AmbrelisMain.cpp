// Entry point of the main program.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::puts("Ambrelis: the library model is built; the program has no window yet.");
    return 0;
}
