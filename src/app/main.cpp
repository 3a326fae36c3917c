#include "app/App.h"

int main(int argc, char** argv) {
    return KivApp::run(argc, argv);
}
