#include "TarnelApp/TarnelApp.h"

int main(int argc, char** argv)
{
    TarnelApp::paintWithOneHelperThread();
    return TarnelApp::main(argc, argv);
}
