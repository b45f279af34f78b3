// Small text operations shared across the client: path pieces, GUID texts, replacing, splitting and joining, case.
// Stateless; any thread.
#pragma once

#include "client/base/strings.h"

const char* findLastChar(const char* text, char c);
const wchar_t* findLastWideChar(const wchar_t* text, wchar_t c);
// Addresses inside the given path: where the file name begins, where the extension begins after its dot (null when
// there is none, also when the last dot belongs to a folder).
const wchar_t* fileNameOf(const wchar_t* path);
const char* fileExtensionOfA(const char* path);
const wchar_t* fileExtensionOf(const wchar_t* path);

// 36 upper-case characters, hyphens after the 8th, 12th, 16th and 20th digit, no braces.
ktWString newGuidText();
// True for 36 units with hyphens at 8, 13, 18 and 23; the digits are not looked at.
bool isGuidText(const ktWString& text);

// A replacement that holds the search text is not replaced again; an empty search text replaces nothing.
void replaceAll(ktWString& text, const wchar_t* search, const wchar_t* replacement);
void replaceAllIn(ktWString& text, const wchar_t* search, std::size_t searchLength, const wchar_t* replacement,
                  std::size_t replacementLength);

// Empty pieces between separators stay, a trailing separator adds no empty piece, an empty text gives none.
ktWStringList splitToList(const ktWString& text, const ktWString& separator);
ktStringList splitToListCopy(const ktString& text, const ktString& separator);
ktWStringSet splitToVector(const ktWString& text, const ktWString& separator);

// The separator goes only behind a non-empty result, so leading empty items leave no trace.
ktWString joinVector(const ktWStringList& items, const ktWString& separator);
ktWString joinList(const ktWStringSet& items, const ktWString& separator);

// Case mapping by the user's default locale; a failed mapping gives an empty text.
ktWString toUpperText(const ktWString& text);
ktWString toLowerText(const ktWString& text);
ktWString mapTextCase(const ktWString& text, unsigned long flags);
