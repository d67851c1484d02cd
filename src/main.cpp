/*
 * Passes the command line to the application and exits with its result.
 */
#include "app/run.h"

int main(int argc, char** argv) { return quillet::app::run(argc, argv); }
