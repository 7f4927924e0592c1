/*
 * Hands the process arguments unchanged to CtMain::main, whose result becomes the exit status.
 */
#include "frontend/CtMain.h"

int main(int argc, char** argv)
{
    return CtMain::main(argc, argv);
}
