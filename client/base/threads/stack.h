// What a thread of the client does with its stack when it starts.
#pragma once

// Gives back the written pages of the calling thread's stack below a margin under the caller's frame. Under Wine a
// new thread starts with about a megabyte of its stack already written (zeros, by the system's start-up code before
// the thread's function runs), memory that the thread would otherwise hold for as long as it lives, and after it:
// the stack of the thread that ended last is freed only when another one ends. On Windows the stack grows as it is
// used, and only the few pages a deeper call left committed are concerned. Threads call it first thing; the pages
// come back as zero pages if the stack ever grows into them again.
void releaseUnusedStack();
