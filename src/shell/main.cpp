/*
 * Starts the program by calling the shell's run; main returns zero.
 */
#include "shell/app.hpp"

int main() { stowage::shell::run(); }
