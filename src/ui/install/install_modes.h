// The installer's and the uninstaller's front: the progress box while the installer works, a
// message box for a failure where someone can see one, and always one line on stderr. A
// player running in the directory is asked, with the user's consent, to close; where no one
// can be asked, the line says that it must be closed.
#pragma once

namespace qorlum::ui {

// Each returns the program's exit status: 0 when the whole procedure was done, else 1.
int run_install(int argc, char** argv);
int run_uninstall(int argc, char** argv);

} // namespace qorlum::ui
