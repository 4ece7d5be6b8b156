#pragma once

// Ctrl-C while a command runs. The first one only raises a flag that the command looks at
// where it can stop cleanly (between two frames of a transfer); blocking reads of standard
// input return at once. A second Ctrl-C ends the program as usual.
void InstallInterruptHandler();
bool InterruptRequested();
