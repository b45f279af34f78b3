// The encoder's command-line front end as the lame library builds it, and the hook it needs from its host.
#pragma once

extern "C" {

// The front end's own entry, renamed so that lame.dll can export `main`. Arguments, file names among them, are
// in the ANSI code page; "-" names the standard input or output. It keeps its state in globals: one run at a time.
int lame_frontend_main(int argc, char** argv);

// The encoder, its decoder and the front end call this wherever they would end the process. It must not return.
[[noreturn]] void lame_frontend_exit(int code);
}
