// libircclient, included the one way that compiles here: Winsock before windows.h, C linkage.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <libircclient.h>
