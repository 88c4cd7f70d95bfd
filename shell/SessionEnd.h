#pragma once

#include <string>
#include <vector>

// The ways the program ends besides the plain exit: the logout, and the restart it shares with the
// session end and the settings that take effect only after a restart. The main window carries out
// the sequences (shell/MainWnd.h); these are the pieces it and the settings call. UI thread.

// The program's window classes that the exit and the session end close, in their order. The panels
// of the main window are not among them: their owners hide or end them.
const std::vector<std::u16string>& ProgramWindowClasses();
// WM_CLOSE to every window of those classes, class after class, until none is left (a window that
// refuses is destroyed after a few tries, so the exit always goes on).
void CloseAllProgramWindows();
// Starts the running program file anew with the restart argument naming this process (the new
// process waits for this one before it takes the single-instance lock) and asks the main window,
// when there is one, to exit.
void RestartProgram();
// "切换账号" of the tray and the settings window's logout: after the agent agrees, the automatic
// login is switched off, everything is saved and the program restarts into the login window.
void OnLogoutCommand();
