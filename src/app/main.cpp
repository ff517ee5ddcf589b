#include <QApplication>

#include "windows/KJVDialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kjv::InstallQtDialogs();
    return 0;
}
