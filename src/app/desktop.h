// The entry of the desktop library (libtamsel_desktop.so), which the `tamsel` executable
// loads only when the command-line tool declined the arguments, so that the command line
// and the agent server never load GTK or WebKit.
#pragma once

// The name the executable looks the entry up by.
#define TAMSEL_DESKTOP_ENTRY "tamsel_desktop_main"

extern "C" {
// Runs the desktop application with the process's arguments; gives the exit code: 0 for a
// normal end and for a launch handed to the running instance, 1 without a display, 101
// for a fatal error of the start.
__attribute__((visibility("default"))) int tamsel_desktop_main(int argc, char** argv);
using TamselDesktopMain = int (*)(int argc, char** argv);
}
