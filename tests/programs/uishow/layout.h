// A snapshot of the open dialogs' elements that carry an id: where they are on the screen and what they show, so
// that an end-to-end test can click them and read them back as a user would see them.
#pragma once

// Rewrites the file every `periodMs` while the program runs; lines are
//   window HWND DOCUMENT LEFT TOP RIGHT BOTTOM (the window) LEFT TOP RIGHT BOTTOM (its page, as shown) FOREGROUND
//          CAPTURE (1 while the window holds the mouse) CURSOR-X CURSOR-Y (where the program has the cursor)
//   element HWND ID LEFT TOP RIGHT BOTTOM VISIBLE ENABLED CHECKED FOCUSED value=TEXT
//   text HWND ID INNER TEXT
//   option HWND LIST-ID VALUE HTML OF ITS CONTENT
//   selection HWND ID START END (text fields)
void startLayoutSnapshots(const wchar_t* path, unsigned periodMs);
void writeLayoutSnapshot();
// A value that a field of the next dialog shows once its page is up ("--value ID=TEXT").
void addStartValue(const wchar_t* assignment);
