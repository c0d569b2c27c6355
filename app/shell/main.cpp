/*
 * Hands the arguments to applicationMain() and returns its exit status.
 */
#include "shell/process_entry.h"

int main(int argc, char** argv)
{
    return applicationMain(argc, argv);
}
