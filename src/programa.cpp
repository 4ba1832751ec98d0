/*
 * Passes the command line on; what comes back is the exit status.
 */
#include "cli/ordenes.h"

int main(int argc, char** argv) { return cli::ordenes(argc, argv); }
