/*
 * Runs the application and hands its exit code to Dispatch::finishBeforeExit.
 */
#include "app/App.h"
#include "platform/Dispatch.h"

int main(int argc, char** argv) {
    return Dispatch::finishBeforeExit(KivApp::run(argc, argv));
}
