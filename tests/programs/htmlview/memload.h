// A small loader that maps a DLL image from memory the way the client does: no system module, no TLS callbacks and
// no thread notifications. Test use only.
#pragma once

#include <windows.h>

#include <string>

struct MappedImage;

MappedImage* mapImage(const std::string& bytes);
void* mappedExport(MappedImage* image, const char* name);
void unmapImage(MappedImage* image);
