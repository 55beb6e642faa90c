#pragma once

// Gives the program's own widgets what a screen reader needs: a role, and
// for the interval field its value and actions. Installing it again does
// nothing; each such widget installs it as it is made, once an application
// exists, so that it is asked before Qt's own.
void installAccessibleFactory();
