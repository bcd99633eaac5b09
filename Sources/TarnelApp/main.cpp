#include "TarnelApp/TarnelApp.h"

int main(int argc, char** argv) { return TarnelApp::main(argc, argv); }
